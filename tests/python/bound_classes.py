"""The classes that the extension modules register, found by walking the modules, and the starts of child
programs that load the modules, find a class by its path and make objects of it."""
import importlib
import types

# In an order that satisfies the imports each module needs while loading.
MODULES = ["corvane.foundation", "corvane.map", "corvane.sim", "corvane.hal", "corvane.kinematics", "corvane.tavrolo",
           "corvane.drive", "corvane.motion", "corvane.odometry", "corvane.quillet"]

# The start of a child program that names MODULES first: loads every module of MODULES and defines
# find(module, path), the class at the attribute path of a module.
LOAD_MODULES = """
import importlib
for name in MODULES:
    importlib.import_module(name)

def find(module, path):
    found = importlib.import_module(module)
    for part in filter(None, path.split(".")):
        found = getattr(found, part)
    return found
"""

# The start of a child program that names MODULES, MODULE and PATH first: finds the class at PATH of MODULE
# as cls.
FIND_CLASS = LOAD_MODULES + """
cls = find(MODULE, PATH)
"""

# The start of a child program that names MODULES first: constructed(cls) is an object that the
# constructor of cls makes, working(cls) one on which the methods of cls run native code.
MAKE_OBJECTS = LOAD_MODULES + """
import corvane.foundation as foundation, corvane.hal as hal, corvane.kinematics as kinematics
import corvane.tavrolo as tavrolo, corvane.drive as drive, corvane.odometry as odometry, corvane.motion as motion
import corvane.quillet as quillet

def model():
    return tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), 0.15, 0.03)

def chassis():
    return drive.Drive(model(), drive.ChassisVelocityControlConfig(), hal.IMU())

def motion_factory(motion_class, config_class):
    return lambda: motion_class(chassis(), odometry.BridgeOdometry(), motion.UnifiedMotionPidConfig(), config_class())

# Classes whose constructor takes arguments.
FACTORIES = {
    hal.Motor: lambda: hal.Motor(0),
    hal.Servo: lambda: hal.Servo(0),
    hal.AnalogSensor: lambda: hal.AnalogSensor(0),
    hal.DigitalSensor: lambda: hal.DigitalSensor(0),
    quillet.ETSensor: lambda: quillet.ETSensor(0),
    tavrolo.DifferentialKinematics: model,
    drive.Drive: chassis,
    drive.MotorAdapter: lambda: drive.MotorAdapter(hal.Motor(0)),
    drive.VelocityController: lambda: drive.VelocityController(foundation.PidGains(), foundation.Feedforward()),
    **{motion_class: motion_factory(motion_class, config_class) for motion_class, config_class in [
        (motion.LinearMotion, motion.LinearMotionConfig), (motion.DiagonalMotion, motion.DiagonalMotionConfig),
        (motion.TurnMotion, motion.TurnConfig), (motion.ArcMotion, motion.ArcMotionConfig),
        (motion.SplineMotion, motion.SplineMotionConfig)]},
}

# Classes that have no constructor of their own, or whose own objects leave their methods to Python code:
# the subclass whose object stands in.
STAND_INS = {hal.IMotor: hal.Motor, kinematics.IKinematics: tavrolo.DifferentialKinematics,
             odometry.IOdometry: odometry.BridgeOdometry}

def constructed(cls):
    return FACTORIES.get(cls, cls)()

def working(cls):
    return constructed(STAND_INS.get(cls, cls))
"""


def is_binding_class(value, module):
    return (isinstance(value, type) and value.__module__ == module.__name__
            and any(base.__name__ == "pybind11_object" for base in value.__mro__))


def binding_classes(module, path="", with_enumerations=False):
    """(attribute path, class) of each class that `module` and its submodules register. Enumerations are
    left out unless asked for: the binding layer gives them its own members, which hold a plain integer."""
    for name, value in vars(module).items():
        if isinstance(value, types.ModuleType) and value.__name__.startswith(module.__name__ + "."):
            yield from binding_classes(value, f"{path}{name}.", with_enumerations)
        elif is_binding_class(value, module) and (with_enumerations or not hasattr(value, "__members__")):
            yield path + name, value


def all_bound_classes():
    """Every class of every module, enumerations too, by name (each name is one class)."""
    classes = {}
    for module_name in MODULES:
        module = importlib.import_module(module_name)
        for path, cls in binding_classes(module, with_enumerations=True):
            assert classes.setdefault(cls.__name__, (module_name, path, cls))[2] is cls, cls.__name__
    return classes


def enumerations():
    """(module, attribute path, class) of each enumeration of each module."""
    return [(module_name, path, cls) for module_name in MODULES
            for path, cls in binding_classes(importlib.import_module(module_name), with_enumerations=True)
            if hasattr(cls, "__members__")]


def has_constructor(cls):
    """Whether Python can make an object of `cls`: the binding layer gives a class that it registers
    without a constructor one that refuses."""
    return type(vars(cls).get("__init__")).__name__ == "instancemethod"
