"""Module corvane.quillet: the ET sensor on top of hal's AnalogSensor, sharing its registry and platform."""

import gc
import os
import subprocess
import sys
import textwrap

import pytest

import corvane.hal as hal
import corvane.map as cmap
import corvane.quillet as quillet
import corvane.sim as sim

STATIC_READINGS = (511, 512)  # the untouched static value 512 under the platform's noise


def run_python(code):
    """Runs `code` in a fresh interpreter (same environment) and returns the finished process."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          env=os.environ.copy(), timeout=60)


def line_across_table_at_x(x_cm):
    world_map = cmap.WorldMap()
    world_map.load_from_dict(200, 200, [
        {"kind": "line", "startX": x_cm, "startY": 0, "endX": x_cm, "endY": 200, "widthCm": 2}])
    return world_map


# ---- Module and class ----

def test_module_has_its_docstring_and_only_the_et_sensor():
    assert quillet.__doc__ == "Python bindings for libkelm-quillet"
    assert [name for name in vars(quillet) if not name.startswith("_")] == ["ETSensor"]
    assert quillet.ETSensor.__doc__ is None


def test_et_sensor_is_an_analog_sensor_of_hal_on_its_port():
    sensor = quillet.ETSensor(0)
    assert isinstance(sensor, hal.AnalogSensor)
    assert quillet.ETSensor.__mro__[1] is hal.AnalogSensor
    assert sensor.port == 0
    assert sensor.raw() in STATIC_READINGS
    assert sensor.read() in STATIC_READINGS
    with pytest.raises(AttributeError):
        sensor.port = 1


def test_highest_port_is_5():
    assert quillet.ETSensor(5).port == 5


@pytest.mark.parametrize("port", [-1, 6, 100])
def test_port_outside_0_to_5_is_an_index_error(port):
    with pytest.raises(IndexError, match="^Port number out of range$"):
        quillet.ETSensor(port)


def test_port_that_is_not_an_integer_is_a_type_error():
    with pytest.raises(TypeError):
        quillet.ETSensor(1.0)


# ---- Readings through the shared mock platform ----

@pytest.mark.parametrize("forward_cm, simulated_reading", [(0.0, 0), (10.0, 1023)])
def test_reads_the_simulated_sensor_then_the_static_value_after_detaching(forward_cm, simulated_reading):
    sensor = quillet.ETSensor(3)
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), line_across_table_at_x(100.0),
                       sim.Pose2D(100.0, 100.0, 0.0))
    sim.mock.attach_line_sensor(3, forward_cm, 0.0)

    assert sensor.raw() == simulated_reading
    assert sensor.read() == simulated_reading
    assert sim.mock.read_analog(3) == simulated_reading

    sim.mock.detach()
    assert sensor.raw() in STATIC_READINGS
    assert sensor.read() in STATIC_READINGS


# ---- The analog port registry shared with hal ----

@pytest.mark.parametrize("first, second", [
    (hal.AnalogSensor, quillet.ETSensor),
    (quillet.ETSensor, hal.AnalogSensor),
], ids=["hal-then-quillet", "quillet-then-hal"])
def test_second_claim_across_modules_warns_and_either_release_frees_the_port(first, second, capfd):
    held = first(2)
    capfd.readouterr()

    sharing = second(2)
    err = capfd.readouterr().err
    assert err.count("[warning] [modules/libkelm-hal/src/Analog] Analog port 2 is already in use!") == 1
    assert sharing.read() in STATIC_READINGS

    del held
    gc.collect()
    third = first(2)
    assert "already in use" not in capfd.readouterr().err
    del third, sharing


# ---- Loading ----

def test_import_without_hal_fails_naming_the_unregistered_base_and_registers_nothing():
    result = run_python("""
        try:
            import corvane.quillet
        except ImportError as error:
            print("ImportError:", error)
        import corvane.hal as hal
        import corvane.quillet as quillet
        sensor = quillet.ETSensor(1)
        print(isinstance(sensor, hal.AnalogSensor), sensor.port)
    """)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0].startswith("ImportError:")
    assert '"ETSensor"' in lines[0]
    assert '"libkelm::hal::analog::AnalogSensor"' in lines[0]
    assert lines[1] == "True 1"


def test_loading_starts_no_thread_and_installs_no_signal_handler():
    # hal's fail-safe has taken both signals; giving them back to the default action lets the
    # caught-signal mask show whether loading quillet takes them again.
    result = run_python("""
        import os, signal
        import corvane.hal
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)

        def caught_signals():
            with open("/proc/self/status") as status:
                return next(line for line in status if line.startswith("SigCgt:"))

        def threads():
            return len(os.listdir("/proc/self/task"))

        before = (threads(), caught_signals())
        import corvane.quillet
        corvane.quillet.ETSensor(0).raw()
        print(before == (threads(), caught_signals()))
        print(int(caught_signals().split()[1], 16) & ((1 << (signal.SIGINT - 1)) | (1 << (signal.SIGTERM - 1))))
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", "0"]
