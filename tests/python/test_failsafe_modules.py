"""The motor fail-safes of modules drive and tavrolo beside hal's: each module that carries the motor
code starts its own when its library loads. Every case runs in a program of its own, because the
fail-safes take over SIGINT and SIGTERM and act when the process ends."""

import signal

import pytest

from child_process import TIMEOUT_S, finish, run_program, start

STOP_LINE = "[info] [modules/libkelm-platforms/mock/motor/src/Motor] Mock Motor disableAll executed"


@pytest.mark.parametrize("modules, stops", [
    (["corvane.drive"], 1),
    (["corvane.kinematics"], 1),  # through hal
    (["corvane.tavrolo"], 2),  # itself and hal
    (["corvane.hal", "corvane.drive"], 2),
    (["corvane.drive", "corvane.tavrolo"], 3),
    (["corvane.hal", "corvane.kinematics", "corvane.tavrolo", "corvane.drive", "corvane.quillet"], 3),
])
def test_normal_exit_stops_the_motors_once_per_loaded_fail_safe(modules, stops):
    returncode, _, stderr = run_program("\n".join(f"import {module}" for module in modules))
    assert returncode == 0, stderr
    assert stderr.count(STOP_LINE) == stops


def test_exit_with_a_drive_running_on_the_simulator_stops_the_wheels_cleanly():
    returncode, stdout, stderr = run_program("""
        import corvane.drive as drive, corvane.foundation as foundation, corvane.hal as hal
        import corvane.map as cmap, corvane.sim as sim, corvane.tavrolo as tavrolo
        sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(50, 50, 0))
        model = tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), 0.15, 0.03)
        chassis = drive.Drive(model, drive.ChassisVelocityControlConfig(), hal.IMU())
        chassis.set_velocity(foundation.ChassisVelocity(0.2, 0.0, 0.5))
        for _ in range(50):
            chassis.update(0.01)
            sim.mock.tick(0.01)
        print(sim.mock.pose().x > 50)
    """)
    assert (returncode, stdout) == (0, "True\n"), stderr
    assert stderr.count(STOP_LINE) == 3


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_signal_with_all_three_loaded_stops_once_and_ends_the_process_by_it(signum):
    child = start(f"""
        import time
        import corvane.hal as hal, corvane.drive, corvane.tavrolo
        hal.Motor(0).set_speed(50)
        try:
            print("ready", flush=True)
            time.sleep({TIMEOUT_S})
        finally:
            print("finally", flush=True)
    """)
    child.send_signal(signum)
    returncode, stdout, stderr = finish(child)
    assert (returncode, stdout) == (-signum, "")
    assert "Traceback" not in stderr
    assert stderr.count(STOP_LINE) == 1
    assert stderr.splitlines()[-1].endswith(STOP_LINE)  # no exit-time stop followed


@pytest.mark.parametrize("loaded, module, threads", [
    ("", "corvane.drive", 1),
    ("", "corvane.tavrolo", 2),  # itself and hal
    ("corvane.hal", "corvane.tavrolo", 1),
    ("corvane.hal", "corvane.kinematics", 0),
    ("corvane.hal", "corvane.quillet", 0),
    ("corvane.hal, corvane.tavrolo", "corvane.drive", 1),
])
def test_each_fail_safe_module_starts_one_watchdog_thread(loaded, module, threads):
    returncode, stdout, stderr = run_program(f"""
        import os
        {f"import {loaded}" if loaded else ""}
        before = len(os.listdir("/proc/self/task"))
        import {module}
        print(len(os.listdir("/proc/self/task")) - before)
    """)
    assert (returncode, stdout) == (0, f"{threads}\n"), stderr
