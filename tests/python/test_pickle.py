"""Pickling at every protocol: an enumeration's member comes back as an equal member, any other bound object
is refused with TypeError, and a Python subclass that says how to pickle itself is pickled its way. Below
protocol 2, Python's default reduction reads an object's state by calling the base class that all bound
classes share, which makes no object (see test_common_base.py), so not even a member would pickle there;
that call once ended the process. So every case runs in a child process, and a case that ends it leaves
its line unfinished."""

import importlib
import pickle

import pytest

from bound_classes import FIND_CLASS, MAKE_OBJECTS, MODULES, binding_classes, enumerations, has_constructor
from child_process import run_program

PROTOCOLS = list(range(pickle.HIGHEST_PROTOCOL + 1))

ENUMERATIONS = enumerations()

# Prints "<member> <protocol> <what comes back>" per member and protocol.
ROUND_TRIP_EVERY_MEMBER = FIND_CLASS + """
import pickle
for name, member in cls.__members__.items():
    for protocol in PROTOCOLS:
        print(name, protocol, end=" ", flush=True)
        back = pickle.loads(pickle.dumps(member, protocol))
        print(type(back) is cls, back == member, int(back))
"""


def test_the_five_enumerations_are_found():
    assert sorted(cls.__name__ for _, _, cls in ENUMERATIONS) == [
        "Component", "DrivetrainKind", "Level", "LinearAxis", "SegmentKind"]


@pytest.mark.parametrize("module, path, cls", ENUMERATIONS, ids=[f"{m}.{p}" for m, p, _ in ENUMERATIONS])
def test_every_member_pickles_to_an_equal_member_at_every_protocol(module, path, cls):
    setup = f"MODULES, MODULE, PATH, PROTOCOLS = {(MODULES, module, path, PROTOCOLS)!r}\n"
    returncode, stdout, stderr = run_program(setup + ROUND_TRIP_EVERY_MEMBER)
    expected = [f"{name} {protocol} True True {int(member)}" for name, member in cls.__members__.items()
                for protocol in PROTOCOLS]
    assert (returncode, stdout.splitlines()) == (0, expected), stderr[-2000:]


def object_cases():
    """(module, attribute path, class, how the object is made) for each class but the enumerations: one
    object that its constructor makes, where it has one, and one that `__new__` alone made."""
    return [(module_name, path, cls, made) for module_name in MODULES
            for path, cls in binding_classes(importlib.import_module(module_name))
            for made in (("constructed", "uninitialized") if has_constructor(cls) else ("uninitialized",))]


OBJECT_CASES = object_cases()
OBJECT_MODULES = sorted({case[0] for case in OBJECT_CASES}, key=MODULES.index)

# Prints "<class path> <how made> <protocol> <outcome>" per object and protocol. Each object is dropped
# before the next is made, so that objects on the same port never meet.
PICKLE_EVERY_OBJECT = MAKE_OBJECTS + """
import pickle
for module, path, made in CASES:
    cls = find(module, path)
    obj = constructed(cls) if made == "constructed" else cls.__new__(cls)
    for protocol in PROTOCOLS:
        print(path, made, protocol, end=" ", flush=True)
        try:
            pickle.dumps(obj, protocol)
            print("pickled")
        except Exception as error:
            print(f"{type(error).__name__}: {error}")
    del obj
"""


def test_every_module_has_objects_to_pickle():
    assert OBJECT_MODULES == MODULES
    constructed = [case for case in OBJECT_CASES if case[3] == "constructed"]
    # 43 classes had a constructor when every object pickled at protocol 0 or 1 ended the process.
    assert len(constructed) >= 43
    assert len(OBJECT_CASES) - len(constructed) >= 55


@pytest.mark.parametrize("module", OBJECT_MODULES)
def test_every_other_object_is_refused_at_every_protocol(module):
    cases = [case for case in OBJECT_CASES if case[0] == module]
    child_cases = [(module, path, made) for _, path, _, made in cases]
    setup = f"MODULES, CASES, PROTOCOLS = {(MODULES, child_cases, PROTOCOLS)!r}\n"
    returncode, stdout, stderr = run_program(setup + PICKLE_EVERY_OBJECT)
    expected = [f"{path} {made} {protocol} TypeError: cannot pickle '{cls.__module__}.{cls.__qualname__}' object"
                for _, path, cls, made in cases for protocol in PROTOCOLS]
    assert (returncode, stdout.splitlines()) == (0, expected), stderr[-2000:]


# Subclasses of BASE that pickle by their own __reduce__, by their own __reduce_ex__, or by Python's default
# with their own state. Prints "<class> <protocol> <class of the copy> <its tag>" per object and protocol.
PICKLE_SUBCLASSES = """
import pickle
import corvane.foundation, corvane.map, corvane.sim as sim, corvane.hal, corvane.odometry as odometry
Base = eval(BASE)

class Reduced(Base):
    def __init__(self, tag):
        super().__init__()
        self.tag = tag

    def __reduce__(self):
        return Reduced, (self.tag,)

class ReducedByProtocol(Reduced):
    def __reduce_ex__(self, protocol):
        return ReducedByProtocol, (f"{self.tag}-at-{protocol}",)

class StateOnly(Base):
    def __getstate__(self):
        return {"tag": "state"}

for obj in (Reduced("own"), ReducedByProtocol("own"), StateOnly()):
    for protocol in PROTOCOLS:
        print(type(obj).__name__, protocol, end=" ", flush=True)
        back = pickle.loads(pickle.dumps(obj, protocol))
        print(type(back).__name__, back.tag)
"""


# An odometry source, with a native base that Python code may override, and a plain value.
@pytest.mark.parametrize("base", ["odometry.BridgeOdometry", "sim.Pose2D"])
def test_a_subclass_pickles_its_own_way_at_every_protocol(base):
    setup = f"BASE, PROTOCOLS = {(base, PROTOCOLS)!r}\n"
    returncode, stdout, stderr = run_program(setup + PICKLE_SUBCLASSES)
    expected = ([f"Reduced {protocol} Reduced own" for protocol in PROTOCOLS]
                + [f"ReducedByProtocol {protocol} ReducedByProtocol own-at-{protocol}" for protocol in PROTOCOLS]
                + [f"StateOnly {protocol} StateOnly state" for protocol in PROTOCOLS])
    assert (returncode, stdout.splitlines()) == (0, expected), stderr[-2000:]
