"""Members called with a bad self: None, or an object that `Cls.__new__(Cls)` made without `__init__`.
Every method and property of every class refuses both with TypeError before native code runs on them.
The calls run in child processes, because a member that let such a self through would end its
process by a signal."""

import importlib
import inspect
import re
import types
from collections import Counter

import pytest

from child_process import run_program

# In an order that satisfies the imports each module needs while loading.
MODULES = ["corvane.foundation", "corvane.map", "corvane.sim", "corvane.hal", "corvane.kinematics", "corvane.tavrolo",
           "corvane.drive", "corvane.motion", "corvane.odometry", "corvane.quillet"]

# The binding layer's signature line of a function whose only parameter is the object itself.
SELF_ONLY_SIGNATURE = re.compile(r"\w*\((?:self|arg0): [\w.]+\) -> ")

# Prints "<member> <self kind> <outcome>" per call; a call that ends the process leaves its line unfinished.
CALL_EVERY_MEMBER = """
import importlib
for name in MODULES:
    importlib.import_module(name)
cls = importlib.import_module(MODULE)
for part in PATH.split("."):
    cls = getattr(cls, part)
for name, is_property in MEMBERS:
    for self_kind in ("None", "uninitialized"):
        print(name, self_kind, end=" ", flush=True)
        try:
            if self_kind == "None":
                (getattr(cls, name).fget if is_property else getattr(cls, name))(None)
            else:
                member = getattr(cls.__new__(cls), name)
                if not is_property:
                    member()
            print("returned")
        except Exception as error:
            print(f"{type(error).__name__}: {error}")
"""


def is_binding_class(value, module):
    return (isinstance(value, type) and value.__module__ == module.__name__
            and any(base.__name__ == "pybind11_object" for base in value.__mro__))


def binding_classes(module, path=""):
    """(attribute path, class) of each class that `module` and its submodules register. Enumerations are
    left out: the binding layer gives them its own members, which hold a plain integer."""
    for name, value in vars(module).items():
        if isinstance(value, types.ModuleType) and value.__name__.startswith(module.__name__ + "."):
            yield from binding_classes(value, f"{path}{name}.")
        elif is_binding_class(value, module) and not hasattr(value, "__members__"):
            yield path + name, value


def self_only_members(cls):
    """(name, is a property) of each method and property, inherited ones too, that takes only self."""
    members = []
    for name in dir(cls):
        raw = inspect.getattr_static(cls, name)
        if isinstance(raw, property):
            function = raw.fget
        elif type(raw).__name__ == "instancemethod":
            function = getattr(cls, name)
        else:
            continue
        if name != "__init__" and SELF_ONLY_SIGNATURE.match(function.__doc__ or ""):
            members.append((name, isinstance(raw, property)))
    return members


def discover():
    """(module, attribute path, class, members) for every class with members that take only self."""
    found = []
    for module_name in MODULES:
        for path, cls in binding_classes(importlib.import_module(module_name)):
            members = self_only_members(cls)
            if members:
                found.append((module_name, path, cls, members))
    return found


CLASSES = discover()


def owner_name(cls, member):
    return next(base for base in cls.__mro__ if member in vars(base)).__name__


def test_every_module_has_members_to_check():
    members_per_module = Counter()
    for module, _, _, members in CLASSES:
        members_per_module[module] += len(members)
    assert set(members_per_module) == set(MODULES)
    # The methods and properties that once crashed on an uninitialized object alone numbered 71.
    assert sum(members_per_module.values()) >= 71


@pytest.mark.parametrize("module, path, cls, members", CLASSES, ids=[f"{m}.{p}" for m, p, _, _ in CLASSES])
def test_self_only_members_refuse_none_and_uninitialized_self(module, path, cls, members):
    setup = f"MODULES, MODULE, PATH, MEMBERS = {(MODULES, module, path, members)!r}\n"
    returncode, stdout, stderr = run_program(setup + CALL_EVERY_MEMBER)
    expected = [f"{name} {self_kind} TypeError: self must be an initialized {owner_name(cls, name)} instance"
                for name, _ in members for self_kind in ("None", "uninitialized")]
    assert (returncode, stdout.splitlines()) == (0, expected), stderr[-2000:]


CALL_WITH_ARGUMENTS = """
import corvane.foundation
import corvane.hal as hal, corvane.sim as sim, corvane.drive as drive, corvane.motion as motion
try:
    {call}
except TypeError as error:
    print(error)
"""


# None with further arguments never got through: the binding layer refuses None for a self that has
# named arguments beside it.
@pytest.mark.parametrize("call, owner", [
    ("hal.Motor.__new__(hal.Motor).set_speed(10)", "Motor"),
    ("drive.Drive.__new__(drive.Drive).update(0.01)", "Drive"),
    ("sim.Pose2D.__new__(sim.Pose2D).x = 1.0", "Pose2D"),
    ("motion.SplineMotionConfig.__new__(motion.SplineMotionConfig).waypoints_m = [(0.0, 0.0)]", "SplineMotionConfig"),
], ids=["method", "lambda", "field-setter", "property-setter"])
def test_members_with_arguments_refuse_an_uninitialized_self(call, owner):
    returncode, stdout, stderr = run_program(CALL_WITH_ARGUMENTS.format(call=call))
    assert (returncode, stdout) == (0, f"self must be an initialized {owner} instance\n"), stderr[-2000:]
