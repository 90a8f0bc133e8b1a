"""Bad objects handed to the bindings: None or an object that `Cls.__new__(Cls)` made without `__init__`
as self, and such an uninitialized object as an argument. Every method and property of every class refuses
both kinds of self, and every function (method, property setter, constructor, static method, module
function) an uninitialized argument, with TypeError before native code runs on them. Deeper inside an
argument (any sequence, a dict value) or returned by Python code, such an object is refused where the
binding layer converts it; an uninitialized enumeration is refused by its own members, so it never turns
into a number. The calls run in child processes, because a function that let such an object through would
read garbage or end its process by a signal."""

import copy
import importlib
import inspect
import pickle
import re
import types
from collections import Counter

import pytest

from bound_classes import (FIND_CLASS, MAKE_OBJECTS, MODULES, all_bound_classes, binding_classes, enumerations,
                           is_binding_class)
from child_process import run_program

# The binding layer's signature line of a function whose only parameter is the object itself.
SELF_ONLY_SIGNATURE = re.compile(r"\w*\((?:self|arg0): [\w.]+\) -> ")

# Prints "<member> <self kind> <outcome>" per call; a call that ends the process leaves its line unfinished.
CALL_EVERY_MEMBER = FIND_CLASS + """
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
import corvane.foundation as foundation
import corvane.map as cmap, corvane.sim as sim, corvane.hal as hal, corvane.kinematics as kinematics
import corvane.tavrolo as tavrolo, corvane.drive as drive, corvane.motion as motion, corvane.odometry as odometry

def new(cls):
    return cls.__new__(cls)

def model():
    return tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), 0.15, 0.03)

class Forgotten(odometry.IOdometry):
    pass

try:
    {call}
    print("returned")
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


# ---- Uninitialized arguments ----

@pytest.mark.parametrize("call, message", [
    ("drive.Drive(new(tavrolo.DifferentialKinematics), drive.ChassisVelocityControlConfig(), hal.IMU()).update(0.01)",
     "kinematics must be an initialized DifferentialKinematics instance"),
    ("drive.Drive(model(), drive.ChassisVelocityControlConfig(), new(hal.IMU)).update(0.01)",
     "imu must be an initialized IMU instance"),
    ("tavrolo.DifferentialKinematics(hal.Motor(0), new(hal.Motor), 0.15, 0.03).hard_stop()",
     "right_motor must be an initialized Motor instance"),
    ("motion.TurnMotion(new(drive.Drive), odometry.BridgeOdometry(), motion.UnifiedMotionPidConfig(),"
     " motion.TurnConfig()).start()", "drive must be an initialized Drive instance"),
    ("drive.Drive(model(), new(drive.ChassisVelocityControlConfig), hal.IMU())",
     "vel_config must be an initialized ChassisVelocityControlConfig instance"),
    ("sim.mock.configure(new(sim.RobotConfig), sim.SimMotorMap(), cmap.WorldMap())",
     "robot must be an initialized RobotConfig instance"),
    ("sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), new(sim.Pose2D))",
     "start_pose must be an initialized Pose2D instance"),
    ("foundation.set_global_level(new(foundation.Level))", "level must be an initialized Level instance"),
    ("hal.platform.Platform.probe(new(hal.platform.ProbeOptions))",
     "options must be an initialized ProbeOptions instance"),
    ("foundation.PidController(new(foundation.PidConfig))", "config must be an initialized PidConfig instance"),
    ("motion.UnifiedMotionPidConfig().distance = new(foundation.PidConfig)",
     "value must be an initialized PidConfig instance"),
    ("sim.RobotConfig().line_sensors = [sim.SensorMount(), new(sim.SensorMount)]",
     "value[1] must be an initialized SensorMount instance"),
    ("sim.RobotConfig().distance_sensors = (new(sim.SensorMount),)", "value[0] must be an initialized SensorMount instance"),
    ("motion.LinearMotion(drive.Drive(model(), drive.ChassisVelocityControlConfig(), hal.IMU()), new(Forgotten),"
     " motion.UnifiedMotionPidConfig(), motion.LinearMotionConfig())",
     "odometry must be an initialized Forgotten instance"),
], ids=["kinematics", "imu", "motor", "drive", "config-copied", "module-function", "optional", "enumeration",
        "static-method", "by-value", "field-setter", "list-item", "tuple-item", "python-subclass"])
def test_an_uninitialized_argument_is_refused(call, message):
    returncode, stdout, stderr = run_program(CALL_WITH_ARGUMENTS.format(call=call))
    assert (returncode, stdout) == (0, message + "\n"), stderr[-2000:]


# A signature line of the binding layer, one per overload: "[n. ]name(parameters) -> result".
SIGNATURE_LINE = re.compile(r"^(?:\d+\. )?\w*\((.*)\) -> ", re.MULTILINE)
# A parameter's type that holds a bound object: the class (under its Python name, or its C++ name where its
# module registers it after the function's), itself, optional or as the items of a list.
BOUND_TYPE = re.compile(r"(?:Optional\[(?P<optional>[\w.:]+)\]|list\[(?P<item>[\w.:]+)\]|(?P<plain>[\w.:]+))")


def split_top_level(text, separator):
    """`text` split at each `separator` outside brackets, parentheses and angle brackets."""
    parts, depth, start = [], 0, 0
    for index, char in enumerate(text):
        depth += (char in "([{<") - (char in ")]}>")
        if depth == 0 and text.startswith(separator, index):
            parts.append(text[start:index])
            start = index + len(separator)
    return parts + [text[start:]]


def signature_parameters(function):
    """(name, type) of each parameter, per overload of the function."""
    for line in SIGNATURE_LINE.findall(function.__doc__ or ""):
        yield [tuple(split_top_level(split_top_level(part, " = ")[0], ": ")) for part in split_top_level(line, ", ")
               if part]


def bound_type(annotation, classes):
    """(class name, whether the argument is a list of them) if the parameter takes bound objects."""
    match = BOUND_TYPE.fullmatch(annotation)
    name = match and (match["optional"] or match["item"] or match["plain"])
    last = name and re.split(r"[.:]", name)[-1]
    return (last, bool(match["item"])) if last in classes else None


def functions(module, path=""):
    """(kind, attribute path of the owner, name, function) of each function of `module` and its submodules
    and of each member of each class that they register; members that a class inherits are its base's."""
    for name, value in vars(module).items():
        if isinstance(value, types.ModuleType) and value.__name__.startswith(module.__name__ + "."):
            yield from functions(value, f"{path}{name}.")
        elif type(value).__name__ == "builtin_function_or_method":
            yield "function", path.rstrip("."), name, value
        elif is_binding_class(value, module):
            for member, raw in vars(value).items():
                if isinstance(raw, property) and raw.fset is not None:
                    yield "setter", path + name, member, raw.fset
                elif isinstance(raw, staticmethod):
                    yield "static", path + name, member, raw.__func__
                elif type(raw).__name__ == "instancemethod":
                    yield ("constructor" if member == "__init__" else "method"), path + name, member, raw.__func__


def argument_cases():
    """(module, kind, owner path, name, argument count, position, class name, as a list item, expected
    message) for each parameter of each function that takes bound objects; self is not counted."""
    classes = all_bound_classes()
    cases = []
    for module_name in MODULES:
        for kind, owner, name, function in functions(importlib.import_module(module_name)):
            for overload in signature_parameters(function):
                arguments = overload if kind in ("function", "static") else overload[1:]
                for position, (parameter, annotation) in enumerate(arguments):
                    found = bound_type(annotation, classes)
                    if found is None:
                        continue
                    class_name, as_item = found
                    shown = ("value" if kind == "setter" else parameter) + ("[0]" if as_item else "")
                    cases.append((module_name, kind, owner, name, len(arguments), position, class_name, as_item,
                                  f"TypeError: {shown} must be an initialized {class_name} instance"))
    return cases


# Gives each case's function an uninitialized object where the case says, 0 for every other argument (the
# refusal comes before any argument is converted) and, for a method or setter, an initialized self.
CALL_EVERY_FUNCTION = MAKE_OBJECTS + """
CLASSES = {cls.__name__: cls for cls in (find(module, path) for module, path in CLASS_PATHS)}

for module, kind, owner_path, name, count, position, class_name, as_item in CASES:
    print(kind, owner_path, name, position, end=" ", flush=True)
    owner = find(module, owner_path)
    uninitialized = CLASSES[class_name].__new__(CLASSES[class_name])
    arguments = [0] * count
    arguments[position] = [uninitialized] if as_item else uninitialized
    try:
        if kind in ("function", "static"):
            getattr(owner, name)(*arguments)
        elif kind == "constructor":
            owner(*arguments)
        elif kind == "method":
            getattr(owner, name)(working(owner), *arguments)
        else:
            setattr(working(owner), name, *arguments)
        print("returned")
    except Exception as error:
        print(f"{type(error).__name__}: {error}")
"""

ARGUMENT_CASES = argument_cases()
ARGUMENT_MODULES = sorted({case[0] for case in ARGUMENT_CASES}, key=MODULES.index)


def test_every_kind_of_function_has_arguments_to_check():
    assert {case[1] for case in ARGUMENT_CASES} == {"function", "static", "constructor", "method", "setter"}
    assert set(ARGUMENT_MODULES) == set(MODULES) - {"corvane.quillet"}  # ETSensor takes a port number only
    # The functions that once crashed, copied unconstructed memory or ran out of memory on such an argument.
    found = {(module, owner, name, position) for module, _, owner, name, _, position, _, _, _ in ARGUMENT_CASES}
    assert found >= {("corvane.drive", "Drive", "__init__", position) for position in range(3)} | {
        ("corvane.tavrolo", "DifferentialKinematics", "__init__", 0), ("corvane.motion", "TurnMotion", "__init__", 0),
        ("corvane.sim", "mock", "configure", 0)}


@pytest.mark.parametrize("module", ARGUMENT_MODULES)
def test_every_function_refuses_an_uninitialized_argument(module):
    cases = [case for case in ARGUMENT_CASES if case[0] == module]
    class_paths = [(module_name, path) for module_name, path, _ in all_bound_classes().values()]
    setup = f"MODULES, CLASS_PATHS, CASES = {(MODULES, class_paths, [case[:-1] for case in cases])!r}\n"
    returncode, stdout, stderr = run_program(setup + CALL_EVERY_FUNCTION)
    expected = [f"{kind} {owner} {name} {position} {message}" for _, kind, owner, name, _, position, _, _, message
                in cases]
    assert (returncode, stdout.splitlines()) == (0, expected), stderr[-2000:]


# ---- Uninitialized objects deeper inside an argument, and in what Python code returns ----

CONVERT_INSIDE = """
import collections, collections.abc
import corvane.foundation as foundation, corvane.map as cmap, corvane.sim as sim, corvane.motion as motion

def new(cls):
    return cls.__new__(cls)

class Items(collections.abc.Sequence):
    def __init__(self, *items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.items[index]

world = cmap.WorldMap()
robot = sim.RobotConfig()
spline = motion.SplineMotionConfig()
spline.waypoints_m = [(1.0, 2.0)]
before = repr((world, world.segments, robot.line_sensors, spline.waypoints_m))
try:
    {call}
    print("returned")
except TypeError as error:
    print(str(error).splitlines()[0])
print("unchanged" if repr((world, world.segments, robot.line_sensors, spline.waypoints_m)) == before else "changed")
"""

# The first line of the binding layer's message for arguments that no overload takes.
NO_OVERLOAD_TAKES = "(): incompatible function arguments. The following argument types are supported:"


# Objects of bound classes in any container give the refusal of the class; an uninitialized enumeration
# where a number belongs converts to no number, so no overload takes the argument.
@pytest.mark.parametrize("call, message", [
    ("world.segments = collections.deque([cmap.MapSegment(), new(cmap.MapSegment)])",
     "an uninitialized MapSegment instance cannot be used"),
    ("robot.line_sensors = collections.deque([new(sim.SensorMount)])",
     "an uninitialized SensorMount instance cannot be used"),
    ("world.segments = Items(new(cmap.MapSegment))", "an uninitialized MapSegment instance cannot be used"),
    ("spline.waypoints_m = [[0.0, 0.0], [0.5, new(foundation.Level)]]", NO_OVERLOAD_TAKES),
    ("spline.waypoints_m = [(0.0, 0.0), (0.5, new(foundation.Level))]", NO_OVERLOAD_TAKES),
    ("world.load_from_dict(200, 100, [dict(kind='line', startX=0, startY=new(foundation.Level), endX=10, endY=0,"
     " widthCm=2)])", "map entry key 'startY' must be a number"),
], ids=["deque", "deque-copying-a-string", "user-defined-sequence", "list-in-list", "tuple-in-list", "dict-value"])
def test_an_uninitialized_object_inside_an_argument_is_refused(call, message):
    returncode, stdout, stderr = run_program(CONVERT_INSIDE.format(call=call))
    assert (returncode, stdout.splitlines()) == (0, [message, "unchanged"]), stderr[-2000:]


def test_an_uninitialized_object_returned_by_an_override_is_refused():
    program = CALL_WITH_ARGUMENTS.format(call="""
    class PoseNeverMade(odometry.BridgeOdometry):
        def get_pose(self):
            return new(foundation.Pose)

    chassis = drive.Drive(model(), drive.ChassisVelocityControlConfig(), hal.IMU())
    motion.LinearMotion(chassis, PoseNeverMade(), motion.UnifiedMotionPidConfig(), motion.LinearMotionConfig()).start()
""")
    returncode, stdout, stderr = run_program(program)
    assert (returncode, stdout) == (0, "an uninitialized Pose instance cannot be used\n"), stderr[-2000:]


# ---- Uninitialized enumerations ----

ENUMERATIONS = enumerations()
ENUMERATION_IDS = [f"{module}.{path}" for module, path, _ in ENUMERATIONS]

# The binding layer's members of an enumeration that initialize an object: copy and pickle rebuild a
# member through `__setstate__` on an object that `__new__` made.
INITIALIZING_MEMBERS = {"__init__", "__setstate__"}

# What a member takes beside self: a member of the enumeration, a pickle protocol, or what the binding layer's
# conduit between extension modules takes (an ABI name, a capsule of a type, a pointer kind).
MEMBER_ARGUMENTS = {"__eq__": "member", "__ne__": "member", "__reduce_ex__": "0",
                    "_pybind11_conduit_v1_": "b'', datetime.datetime_CAPI, b''"}

# Python's operations on an object, which reach those members.
OPERATIONS = ["int(uninitialized)", "float(uninitialized)", "operator.index(uninitialized)", "[0, 1][uninitialized]",
              "repr(uninitialized)", "str(uninitialized)", "format(uninitialized)", "hash(uninitialized)",
              "uninitialized == member", "member == uninitialized", "uninitialized == 0", "uninitialized != member",
              "copy.copy(uninitialized)", "copy.deepcopy(uninitialized)", "pickle.dumps(uninitialized)",
              "pickle.dumps(uninitialized, 0)"]


def enumeration_member_calls(cls):
    """A call of each method and a read of each property that the binding layer gives `cls`, on an
    uninitialized object, but for the members that initialize it."""
    calls = []
    for name, raw in vars(cls).items():
        if name in INITIALIZING_MEMBERS:
            continue
        if type(raw).__name__ == "instancemethod":
            calls.append(f"uninitialized.{name}({MEMBER_ARGUMENTS.get(name, '')})")
        elif type(raw) is property:
            calls.append(f"uninitialized.{name}")
    return calls


# Prints "<call> <outcome>" per call; a call that ends the process leaves its line unfinished.
CALL_ON_AN_UNINITIALIZED_ENUMERATION = FIND_CLASS + """
import copy, datetime, operator, pickle
member = next(iter(cls.__members__.values()))
uninitialized = cls.__new__(cls)
for call in CALLS:
    print(call, end=" ", flush=True)
    try:
        eval(call)
        print("returned")
    except Exception as error:
        print(f"{type(error).__name__}: {error}")
"""


def test_the_five_enumerations_have_their_members_checked():
    assert sorted(cls.__name__ for _, _, cls in ENUMERATIONS) == [
        "Component", "DrivetrainKind", "Level", "LinearAxis", "SegmentKind"]
    for _, _, cls in ENUMERATIONS:
        assert {"uninitialized.__int__()", "uninitialized.__index__()", "uninitialized.__repr__()",
                "uninitialized.__hash__()", "uninitialized.__eq__(member)", "uninitialized.__getstate__()",
                "uninitialized.value", "uninitialized.__reduce_ex__(0)"} <= set(enumeration_member_calls(cls))


@pytest.mark.parametrize("module, path, cls", ENUMERATIONS, ids=ENUMERATION_IDS)
def test_an_uninitialized_enumeration_never_becomes_a_number(module, path, cls):
    calls = enumeration_member_calls(cls) + OPERATIONS
    setup = f"MODULES, MODULE, PATH, CALLS = {(MODULES, module, path, calls)!r}\n"
    returncode, stdout, stderr = run_program(setup + CALL_ON_AN_UNINITIALIZED_ENUMERATION)
    expected = [f"{call} TypeError: an uninitialized {cls.__name__} instance cannot be used" for call in calls]
    assert (returncode, stdout.splitlines()) == (0, expected), stderr[-2000:]


@pytest.mark.parametrize("module, path, cls", ENUMERATIONS, ids=ENUMERATION_IDS)
def test_copy_pickle_and_the_constructor_still_make_enumerations(module, path, cls):
    for member in cls.__members__.values():
        constructed = cls.__new__(cls)
        constructed.__init__(int(member))
        rebuilt = cls.__new__(cls)
        rebuilt.__setstate__(int(member))
        for made in (copy.copy(member), copy.deepcopy(member), pickle.loads(pickle.dumps(member)), constructed,
                     rebuilt):
            assert (type(made), made, int(made), hash(made)) == (cls, member, int(member), hash(member))
