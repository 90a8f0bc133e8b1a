"""Modules that need other modules loaded first: an import in the wrong order (or with a module that it
imports itself missing) fails with ImportError naming the module needed, registers nothing, and the
import succeeds in full once that module is there. Each case runs in a fresh interpreter."""
import importlib
import json

import pytest

from child_process import run_program

RETRY = """
    import importlib, json, sys

    def import_error(name):
        try:
            importlib.import_module(name)
        except ImportError as error:
            return f"{{error}} / {{error.__cause__}}"
        return None

    {prepare}
    error = import_error({module!r})
    {mend}
    module = importlib.import_module({module!r})
    print(json.dumps([error, [name for name in vars(module) if not name.startswith("_")]]))
"""


def blocked(prerequisite):
    """Steps that make a module that the module imports itself unimportable, then importable again."""
    return f"sys.modules[{prerequisite!r}] = None", f"del sys.modules[{prerequisite!r}]"


# (module, steps before the first import, steps before the retry, what the first error names)
CASES = [
    ("corvane.motion", "", "import corvane.foundation", "import corvane.foundation first"),
    ("corvane.quillet", "", "import corvane.hal", "import corvane.hal first"),
    ("corvane.sim", *blocked("corvane.map"), "import of corvane.map halted"),
    ("corvane.hal", *blocked("corvane.foundation"), "import of corvane.foundation halted"),
    ("corvane.kinematics", *blocked("corvane.hal"), "import of corvane.hal halted"),
    ("corvane.tavrolo", *blocked("corvane.kinematics"), "import of corvane.kinematics halted"),
    ("corvane.odometry", *blocked("corvane.foundation"), "import of corvane.foundation halted"),
]


def names_in_right_order(module):
    """The module's public names as this process, which imported everything in order, has them."""
    for prerequisite in ("corvane.foundation", "corvane.hal"):
        importlib.import_module(prerequisite)
    return [name for name in vars(importlib.import_module(module)) if not name.startswith("_")]


@pytest.mark.parametrize("module, prepare, mend, named", CASES, ids=[case[0] for case in CASES])
def test_an_import_in_the_wrong_order_fails_and_succeeds_in_the_right_order(module, prepare, mend, named):
    returncode, stdout, stderr = run_program(RETRY.format(module=module, prepare=prepare, mend=mend))
    assert returncode == 0, stderr
    error, names = json.loads(stdout)
    assert error is not None and named in error
    assert names == names_in_right_order(module)
