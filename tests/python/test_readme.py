"""README.md's commands do what it says, and its layout names what the clone holds."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

from child_process import TIMEOUT_S

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text()


def section(title):
    """The text of README's section `title`, up to the next section."""
    found = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## |\Z)", README, re.S | re.M)
    assert found is not None, title
    return found.group(1)


def layout_entry(name):
    """The Layout entry that starts with `name`, its lines joined."""
    found = re.search(rf"^- {re.escape(name)}(.*?)(?=^- |\Z)", section("Layout"), re.S | re.M)
    assert found is not None, name
    return " ".join(found.group(0).split())


def test_layout_names_every_file_of_the_docs_folder():
    entry = layout_entry("`docs/`")
    files = [path.name for path in (ROOT / "docs").iterdir() if path.is_file()]
    assert [name for name in files if f"`{name}`" not in entry] == []


def test_layout_names_every_folder_of_type_stubs():
    entry = layout_entry("`python/corvane/*.pyi`")
    folders = {stub.parent.relative_to(ROOT).as_posix() for stub in (ROOT / "python" / "corvane").rglob("*.pyi")}
    assert [folder for folder in sorted(folders) if f"`{folder}/*.pyi`" not in entry] == []


def test_the_stress_benchmark_runs_as_written_without_a_pythonpath():
    command = ".venv/bin/python bench/failsafe_stress.py"
    assert f"`{command}`" in section("Benchmarks and fuzzing")
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    run = subprocess.run([sys.executable, *command.split()[1:], "--help"], cwd=ROOT, env=environment,
                         capture_output=True, text=True, timeout=TIMEOUT_S)
    assert run.returncode == 0, run.stderr
    assert "--trials" in run.stdout


def listed_native_tests(pattern):
    """The names that `ctest -N -R pattern` lists in build/wheel, as the README runs it."""
    ctest = pathlib.Path(sys.executable).parent / "ctest"
    listing = subprocess.run([str(ctest), "--test-dir", str(ROOT / "build" / "wheel"), "-N", "-R", pattern],
                             capture_output=True, text=True, timeout=TIMEOUT_S, check=True).stdout
    return re.findall(r"^\s*Test\s+#\d+: (.+)$", listing, re.M)


def test_a_parameterised_native_test_is_selected_by_its_suite_anywhere_in_its_name_not_at_its_start():
    if not listed_native_tests("."):
        pytest.skip("the native tests are not built (scripts/install --tests builds them)")
    text = " ".join(section("Running one test").split())
    (example,) = re.findall(r"such as `([^`]+)`", text)
    anchored, anywhere = r"^RejectedPower\.", r"RejectedPower\."
    assert f"`-R '{anchored}'` selects none" in text and f"`-R '{anywhere}'` selects them" in text
    assert listed_native_tests(anchored) == []
    assert example in listed_native_tests(anywhere)
    assert all(re.fullmatch(r"\w+/RejectedPower\.\w+/.+", name) for name in listed_native_tests(anywhere))
