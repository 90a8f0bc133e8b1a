"""The common base of all bound classes, of which the binding layer makes no object, and the `__class__` of
bound objects. Every way to the base (Python's default reduction through copyreg, calling the base, a Python
class derived from it alone) raises TypeError; the binding layer's C++ exception used to go out through the
interpreter's C code and end the process, or, caught by a bound function, leave the interpreter corrupted.
Moving an object to a class with another native part raises TypeError; the native part used to be read as
the other class's. Each case runs in a child process, which must then still encode JSON, step the simulator
and run a motion cycle, and exit normally."""

import importlib
import pickle

import pytest

import corvane.foundation as foundation
import corvane.sim as sim
from bound_classes import MODULES, binding_classes, enumerations, has_constructor
from going_on import WENT_ON, run_and_go_on

PROTOCOLS = list(range(pickle.HIGHEST_PROTOCOL + 1))
BASE_NAME = sim.Pose2D.__mro__[-2].__name__
BASE_NOT_MADE = f"TypeError: cannot create '{BASE_NAME}' instances"

# ---- Python's default reduction, which reads an object's state by calling the base ----

REDUCTIONS = ["obj.__reduce__()", "object.__reduce_ex__(obj, 0)", "object.__reduce_ex__(obj, 1)",
              "copyreg._reduce_ex(obj, 0)"]


def objects_of(module_name):
    """(attribute path, how the object is made) for each class of the module: an object that its constructor
    makes, where it has one, one that `__new__` alone made, and every member of each enumeration."""
    cases = []
    for path, cls in binding_classes(importlib.import_module(module_name), with_enumerations=True):
        if hasattr(cls, "__members__"):
            cases += [(path, f"member {name}") for name in cls.__members__]
        elif has_constructor(cls):
            cases += [(path, "constructed"), (path, "uninitialized")]
        else:
            cases.append((path, "uninitialized"))
    return cases


# Each object is dropped before the next is made, so that objects on the same port never meet.
REDUCE_EVERY_OBJECT = """
import copyreg

def made(cls, how):
    if how.startswith("member "):
        return getattr(cls, how.split()[1])
    return constructed(cls) if how == "constructed" else cls.__new__(cls)

for path, how in CASES:
    obj = made(find(MODULE, path), how)
    for reduction in REDUCTIONS:
        attempt(f"{path} {how} {reduction}", lambda: eval(reduction))
    del obj
"""


@pytest.mark.parametrize("module", MODULES)
def test_every_reduction_through_the_base_is_refused(module):
    cases = objects_of(module)
    returncode, lines, stderr = run_and_go_on(REDUCE_EVERY_OBJECT, MODULE=module, CASES=cases,
                                              REDUCTIONS=REDUCTIONS)
    expected = [f"{path} {how} {reduction} {BASE_NOT_MADE}" for path, how in cases for reduction in REDUCTIONS]
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


def test_members_of_every_enumeration_are_reduced():
    members = {path for module in MODULES for path, how in objects_of(module) if how.startswith("member ")}
    assert {path.rsplit(".", 1)[-1] for path in members} == {cls.__name__ for _, _, cls in enumerations()}


# ---- Calling the base, or a class derived from it alone ----

CALL_THE_BASE = """
base = sim.Pose2D.__mro__[-2]

class Alone(base):
    pass

class AloneWithInit(base):
    def __init__(self):
        super().__init__()

for call in CALLS:
    attempt(call, lambda: eval(call))
"""


def test_the_base_and_a_class_derived_from_it_alone_make_no_object():
    calls = {"base()": BASE_NAME, "base.__new__(base)": BASE_NAME, "base(sim.Pose2D())": BASE_NAME,
             "Alone()": "Alone", "Alone.__new__(Alone)": "Alone", "AloneWithInit()": "AloneWithInit"}
    returncode, lines, stderr = run_and_go_on(CALL_THE_BASE, CALLS=list(calls))
    expected = [f"{call} TypeError: cannot create '{name}' instances" for call, name in calls.items()]
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


# ---- A subclass whose __reduce__ hands on to Python's default, inside a bound function ----

# The bound __reduce_ex__ that every bound class has asks the subclass's __reduce__, which reaches the base.
PICKLE_SUBCLASS = """
import copy, pickle

class Reduced(eval(BASE)):
    def __reduce__(self):
        return super().__reduce__()

obj = Reduced(*ARGUMENTS)
for protocol in PROTOCOLS:
    attempt(f"pickle {protocol}", lambda: pickle.dumps(obj, protocol))
attempt("copy", lambda: copy.copy(obj))
attempt("deepcopy", lambda: copy.deepcopy(obj))
del obj
"""


@pytest.mark.parametrize("base, arguments", [
    ("sim.Pose2D", (1.0, 2.0, 3.0)), ("foundation.PidGains", ()), ("cmap.WorldMap", ()), ("hal.Motor", (0,)),
    ("odometry.BridgeOdometry", ()),
])
def test_a_subclass_reducing_by_python_s_default_is_refused(base, arguments):
    returncode, lines, stderr = run_and_go_on(PICKLE_SUBCLASS, BASE=base, ARGUMENTS=arguments, PROTOCOLS=PROTOCOLS)
    expected = [f"pickle {protocol} {BASE_NOT_MADE}" for protocol in PROTOCOLS] + [
        f"copy {BASE_NOT_MADE}", f"deepcopy {BASE_NOT_MADE}"]
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


# An odometry source whose READING reduces itself by Python's default before it answers; a linear motion
# reads the pose when it starts and in every cycle, the heading only in a running cycle.
REDUCING_ODOMETRY = """
class ReducingOdometry(odometry.IOdometry):
    def update(self, dt):
        pass

    def answer(self, reading, value):
        if reading == READING:
            super().__reduce__()
        return value

    def get_pose(self):
        return self.answer("get_pose", foundation.Pose())

    def set_pose(self, pose):
        pass

    def get_heading(self):
        return self.answer("get_heading", 0.0)

    def get_velocity(self):
        return foundation.ChassisVelocity()

    def get_yaw(self):
        return self.answer("get_yaw", 0.0)

active = linear_motion(ReducingOdometry())
for cycle in range(2):
    attempt(f"update {cycle}", lambda: active.update(0.01))
del active
"""


@pytest.mark.parametrize("reading", ["get_pose", "get_heading"])
def test_an_odometry_source_reducing_inside_a_motion_s_update_is_refused(reading):
    returncode, lines, stderr = run_and_go_on(REDUCING_ODOMETRY, READING=reading)
    expected = [f"update {cycle} {BASE_NOT_MADE}" for cycle in range(2)]
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


# ---- Assigning __class__ ----

CLASSES_OF_ONE_BOUND_CLASS = """
class PoseSub(sim.Pose2D):
    pass

class OtherPoseSub(sim.Pose2D):
    def length(self):
        return (self.x ** 2 + self.y ** 2) ** 0.5

class VecSub(sim.Vec2):
    pass
"""

# Prints the outcome of the assignment, then the object's class and whether it reads as before.
ASSIGN_CLASS = CLASSES_OF_ONE_BOUND_CLASS + """
obj = eval(OBJECT)
before = repr(obj)
attempt(f"to {TARGET}", lambda: setattr(obj, "__class__", eval(TARGET)))
print(type(obj).__name__, repr(obj) == before)
del obj
"""


# An object, a class to move it to, and the object's class.
@pytest.mark.parametrize("obj, target, name", [
    ("sim.Pose2D(1.0, 2.0, 3.0)", "sim.RobotConfig", "Pose2D"),
    ("sim.Vec2(1.0, 2.0)", "sim.Pose2D", "Vec2"),
    ("foundation.Level.info", "sim.Pose2D", "Level"),
    ("foundation.Level.info", "cmap.SegmentKind", "Level"),
    ("model()", "kinematics.IKinematics", "DifferentialKinematics"),
    ("PoseSub(1.0, 2.0, 3.0)", "VecSub", "PoseSub"),
    ("PoseSub(1.0, 2.0, 3.0)", "type('Plain', (), {})", "PoseSub"),
])
def test_moving_an_object_to_a_class_with_another_native_part_is_refused(obj, target, name):
    returncode, lines, stderr = run_and_go_on(ASSIGN_CLASS, OBJECT=obj, TARGET=target)
    expected = [f"to {target} TypeError: cannot change the class of a {name} object", f"{name} True"]
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


MOVE_BETWEEN_SUBCLASSES = CLASSES_OF_ONE_BOUND_CLASS + """
obj = PoseSub(3.0, 4.0, 0.5)
obj.__class__ = OtherPoseSub
print(type(obj).__name__, obj.length(), obj.theta)
obj.theta = 1.5
print(repr(obj), isinstance(obj, sim.Pose2D))
del obj
"""


def test_an_object_moves_between_python_subclasses_of_one_bound_class():
    returncode, lines, stderr = run_and_go_on(MOVE_BETWEEN_SUBCLASSES)
    expected = ["OtherPoseSub 5.0 0.5", "Pose2D(x=3.000000, y=4.000000, theta=1.500000) True"]
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


class PoseSub(sim.Pose2D):
    pass


# Whether an object is of a class asks its __class__ where the type alone says no.
@pytest.mark.parametrize("obj, bound", [(sim.Pose2D(1.0, 2.0, 3.0), sim.Pose2D), (PoseSub(), sim.Pose2D),
                                        (foundation.Level.info, foundation.Level)],
                         ids=["bound", "subclass", "member"])
def test_the_class_of_an_object_and_of_a_class_read_as_before(obj, bound):
    assert obj.__class__ is type(obj)
    assert isinstance(obj, bound) and not isinstance(obj, sim.Vec2)
    assert type(obj).__class__ is type(bound) is type(sim.Vec2)


# ---- Subclasses made before the other modules are loaded ----

# Each module that can be loaded first, a class of it, and a use of an object of that class that refuses
# an uninitialized one.
FIRST_MODULES = [
    ("corvane.foundation", "PidGains", "repr(obj)"),
    ("corvane.map", "WorldMap", "repr(obj)"),
    ("corvane.sim", "Pose2D", "obj.x"),
    ("corvane.hal", "Motor", "obj.brake()"),
    ("corvane.kinematics", "IKinematics", "obj.wheel_count()"),
    ("corvane.tavrolo", "DifferentialKinematics", "obj.wheel_count()"),
    ("corvane.drive", "VelocityController", "obj.reset()"),
    ("corvane.odometry", "IOdometry", "obj.get_heading()"),
]

# Makes the subclasses with only FIRST loaded (and what it loads), then loads the others.
MADE_BEFORE_THE_OTHERS = """
import importlib
first = getattr(importlib.import_module(FIRST), CLASS)

class Sub(first):
    pass

class Alone(first.__mro__[-2]):
    pass
"""

USE_THE_SUBCLASSES = """
import pickle
for cls in (first, Sub):
    obj = cls.__new__(cls)
    attempt(f"{cls.__name__}.__new__", lambda: eval(USE))
    del obj
attempt("Alone", Alone)
for module, path in ENUMERATIONS:
    members = list(find(module, path).__members__.values())
    print(path, all(pickle.loads(pickle.dumps(member, protocol)) == member
                    for member in members for protocol in PROTOCOLS))
"""


@pytest.mark.parametrize("first, cls, use", FIRST_MODULES, ids=[first for first, _, _ in FIRST_MODULES])
def test_subclasses_made_before_the_other_modules_are_loaded(first, cls, use):
    enums = [(module, path) for module, path, _ in enumerations()]
    returncode, lines, stderr = run_and_go_on(USE_THE_SUBCLASSES, MADE_BEFORE_THE_OTHERS, FIRST=first, CLASS=cls,
                                              USE=use, ENUMERATIONS=enums, PROTOCOLS=PROTOCOLS)
    refused = f"TypeError: self must be an initialized {cls} instance"
    expected = ([f"{cls}.__new__ {refused}", f"Sub.__new__ {refused}",
                 "Alone TypeError: cannot create 'Alone' instances"] + [f"{path} True" for _, path in enums])
    assert (returncode, lines) == (0, expected + WENT_ON), stderr
