"""A bound class's constructor called on an object that holds no native part of that class: an object of a
bound class derived from it, or of a Python class derived from such a class, whether constructed or made by
`__new__` alone. Python code, `super()` past the derived class and copyreg (which calls the base that a
pickle names) all reach it. It is refused with TypeError before any argument is looked at; the binding
layer's C++ exception used to go out through the interpreter's C code and abort the process. Each case runs
in a child process, which must then use the object or a fresh one, and go on (see going_on)."""

import itertools

import pytest

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.odometry as odometry
from going_on import WENT_ON, run_and_go_on


def refused(label, base, obj):
    return f"{label} TypeError: {base}.__init__() cannot initialize a {obj} object"


# Each program tries the base's constructor by attempt() and then shows that its object, or a fresh one,
# works; the lines that it prints.
REFUSED = {
    "a subclass's __init__ calls the base's": ("""
class MySensor(quillet.ETSensor):
    def __init__(self, port):
        hal.AnalogSensor.__init__(self, port)

attempt("MySensor(0)", lambda: MySensor(0))
sensor = MySensor.__new__(MySensor)
attempt("no arguments", lambda: hal.AnalogSensor.__init__(sensor))
attempt("a bad argument", lambda: hal.AnalogSensor.__init__(sensor, "port"))
quillet.ETSensor.__init__(sensor, 0)
print("port", sensor.port, type(sensor.raw()).__name__)
del sensor
""", [refused("MySensor(0)", "AnalogSensor", "MySensor"), refused("no arguments", "AnalogSensor", "MySensor"),
      refused("a bad argument", "AnalogSensor", "MySensor"), "port 0 int"]),

    "a constructed object of the derived class": ("""
source = odometry.BridgeOdometry()
attempt("IOdometry.__init__", lambda: odometry.IOdometry.__init__(source))
source.update(0.01)
print("heading", source.get_heading())
""", [refused("IOdometry.__init__", "IOdometry", "BridgeOdometry"), "heading 0.0"]),

    "a subclass of the derived class calls the base's": ("""
class ViaBase(odometry.BridgeOdometry):
    def __init__(self):
        odometry.IOdometry.__init__(self)

class PastBridge(odometry.BridgeOdometry):
    def __init__(self):
        super(odometry.BridgeOdometry, self).__init__()

for cls in (ViaBase, PastBridge):
    attempt(cls.__name__, cls)
source = PastBridge.__new__(PastBridge)
odometry.BridgeOdometry.__init__(source)
print("heading", source.get_heading())
""", [refused("ViaBase", "IOdometry", "ViaBase"), refused("PastBridge", "IOdometry", "PastBridge"),
      "heading 0.0"]),

    "an uninitialized object of the derived class": ("""
sensor = quillet.ETSensor.__new__(quillet.ETSensor)
attempt("AnalogSensor.__init__", lambda: hal.AnalogSensor.__init__(sensor))
quillet.ETSensor.__init__(sensor, 1)
print("port", sensor.port)
del sensor
""", [refused("AnalogSensor.__init__", "AnalogSensor", "ETSensor"), "port 1"]),

    "a class derived from two bound classes": ("""
class Both(quillet.ETSensor, odometry.BridgeOdometry):
    pass

both = Both.__new__(Both)
attempt("AnalogSensor.__init__", lambda: hal.AnalogSensor.__init__(both, 2))
attempt("IOdometry.__init__", lambda: odometry.IOdometry.__init__(both))
quillet.ETSensor.__init__(both, 2)
odometry.BridgeOdometry.__init__(both)
print("port", both.port, "heading", both.get_heading())
del both
""", [refused("AnalogSensor.__init__", "AnalogSensor", "Both"), refused("IOdometry.__init__", "IOdometry", "Both"),
      "port 2 heading 0.0"]),

    "unpickling names the base": ("""
import pickle
attempt("loads", lambda: pickle.loads(RECONSTRUCT_AS_ANALOG_SENSOR))
import corvane.quillet as quillet
print("port", quillet.ETSensor(3).port)
""", [refused("loads", "AnalogSensor", "ETSensor"), "port 3"]),
}

# copyreg's reconstructor makes an ETSensor by the base's __new__ and then calls the base's __init__ on it.
RECONSTRUCT_AS_ANALOG_SENSOR = (b"ccopyreg\n_reconstructor\n(ccorvane.quillet\nETSensor\nccorvane.hal\nAnalogSensor\n"
                                b"K\x02tR.")

# The modules that the cases need, in every order in which they can be imported (corvane.quillet needs
# corvane.hal); each order loads them before the other modules are loaded.
ORDERS = [order for order in itertools.permutations(["hal", "quillet", "odometry"])
          if order.index("hal") < order.index("quillet")]


def imports(order):
    return "".join(f"import corvane.{name} as {name}\n" for name in order)


@pytest.mark.parametrize("case", REFUSED)
@pytest.mark.parametrize("order", ORDERS, ids="-".join)
def test_a_base_s_constructor_refuses_an_object_without_its_native_part(order, case):
    program, expected = REFUSED[case]
    returncode, lines, stderr = run_and_go_on("", imports(order) + program,
                                              RECONSTRUCT_AS_ANALOG_SENSOR=RECONSTRUCT_AS_ANALOG_SENSOR)
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


def test_unpickling_with_only_the_base_s_module_loaded_is_refused():
    program, expected = REFUSED["unpickling names the base"]
    only_hal = "import sys\nimport corvane.hal as hal\nprint('quillet loaded', 'corvane.quillet' in sys.modules)\n"
    returncode, lines, stderr = run_and_go_on("", only_hal + program,
                                              RECONSTRUCT_AS_ANALOG_SENSOR=RECONSTRUCT_AS_ANALOG_SENSOR)
    assert (returncode, lines) == (0, ["quillet loaded False"] + expected + WENT_ON), stderr


# ---- What the constructors keep doing ----

NOT_AN_INSTANCE = "TypeError: __init__(self, ...) called with invalid or missing `self` argument"

KEPT = """
class Sensor(quillet.ETSensor):
    def __init__(self, port):
        super().__init__(port)

class Plain(hal.AnalogSensor):
    def __init__(self, port):
        hal.AnalogSensor.__init__(self, port)

class Steady(odometry.IOdometry):
    def __init__(self):
        odometry.IOdometry.__init__(self)

    def get_heading(self):
        return 0.25

own, sub, plain, steady = quillet.ETSensor(0), Sensor(1), Plain(2), Steady()
gains = foundation.PidGains(1.0, 2.0, 3.0)
print("made", own.port, sub.port, plain.port, steady.get_heading(), gains.kp)
for call in CALLS:
    attempt(call, lambda: eval(call))
print("kept", own.port, sub.port, plain.port, steady.get_heading(), gains.kp)
"""

# Each call and its outcome.
KEPT_CALLS = {
    # A second constructor of a class whose native part the object holds does nothing.
    "quillet.ETSensor.__init__(own, 3)": "returned",
    "hal.AnalogSensor.__init__(plain, 3)": "returned",
    "odometry.IOdometry.__init__(steady)": "returned",
    "foundation.PidGains.__init__(gains)": "returned",
    # An object that is not of the constructor's class at all, or none.
    "odometry.BridgeOdometry.__init__(steady)": NOT_AN_INSTANCE,
    "hal.AnalogSensor.__init__(odometry.BridgeOdometry(), 0)": NOT_AN_INSTANCE,
    "quillet.ETSensor.__init__(plain, 0)": NOT_AN_INSTANCE,
    "hal.AnalogSensor.__init__(None, 0)": NOT_AN_INSTANCE,
    "hal.AnalogSensor.__init__()": NOT_AN_INSTANCE,
    # Bad arguments to the own class's constructor.
    "quillet.ETSensor('port')": "TypeError: __init__(): incompatible constructor arguments. The following "
                                "argument types are supported:\n    1. corvane.quillet.ETSensor(port: int)\n\n"
                                "Invoked with: 'port'",
}


def test_a_constructor_of_the_object_s_own_classes_works_as_before():
    returncode, lines, stderr = run_and_go_on(KEPT, CALLS=list(KEPT_CALLS))
    expected = (["made 0 1 2 0.25 1.0"] + "\n".join(f"{call} {outcome}" for call, outcome in KEPT_CALLS.items())
                .splitlines() + ["kept 0 1 2 0.25 1.0"])
    assert (returncode, lines) == (0, expected + WENT_ON), stderr


@pytest.mark.parametrize("cls, signature", [
    (hal.AnalogSensor, "__init__(self: corvane.hal.AnalogSensor, port: int) -> None\n"),
    (odometry.IOdometry, "__init__(self: corvane.odometry.IOdometry) -> None\n"),
    (foundation.PidGains, "__init__(*args, **kwargs)\nOverloaded function.\n\n"
                          "1. __init__(self: corvane.foundation.PidGains) -> None\n\n"
                          "2. __init__(self: corvane.foundation.PidGains, kp: float, ki: float, kd: float) -> None\n"),
])
def test_help_shows_the_constructor_s_signatures(cls, signature):
    assert cls.__init__.__doc__ == signature
