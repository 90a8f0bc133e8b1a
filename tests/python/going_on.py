"""Child programs that try what used to end their process, print each try's outcome and must then go on:
encode JSON, step the simulator and run a motion cycle, and exit normally."""

from bound_classes import MAKE_OBJECTS, MODULES
from child_process import run_program

# Defines attempt(label, action), which prints "<label> <outcome>" (an action that ends the process leaves
# its line unfinished). It loads nothing, so that a program can try things before the modules are loaded.
ATTEMPT = """
def attempt(label, action):
    print(label, end=" ", flush=True)
    try:
        action()
        print("returned")
    except Exception as error:
        print(f"{type(error).__name__}: {error}")
"""

# Defines linear_motion(source), a motion that drives 30 cm forward reading `source`.
HELPERS = """
import corvane.map as cmap, corvane.sim as sim

def linear_motion(source):
    axis = motion.AxisConstraints(0.3, 0.6)
    tuning = motion.UnifiedMotionPidConfig(linear=axis, lateral=axis, angular=motion.AxisConstraints(2.0, 4.0))
    config = motion.LinearMotionConfig()
    config.distance_m = 0.3
    return motion.LinearMotion(chassis(), source, tuning, config)
"""

# The start of a child program that names MODULES first: loads the modules and defines what HELPERS and
# MAKE_OBJECTS define.
START = MAKE_OBJECTS + HELPERS

# The end of every child program: what the process must still do after the failures.
GOES_ON = """
import json
print(json.dumps({"went on": [1, 2.5, "x"]}))
sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(100.0, 100.0, 0.0))
active = linear_motion(odometry.BridgeOdometry())
for _ in range(50):
    active.update(0.01)
    sim.mock.tick(0.01)
print("moved forward", sim.mock.pose().x > 101.0)
"""
WENT_ON = ['{"went on": [1, 2.5, "x"]}', "moved forward True"]


def run_and_go_on(program, before_start="", **values):
    """Runs ATTEMPT, `before_start`, START, `program` and GOES_ON, with MODULES and `values` set; returns
    (exit code, output lines, stderr's end)."""
    setup = "".join(f"{name} = {value!r}\n" for name, value in {"MODULES": MODULES, **values}.items())
    returncode, stdout, stderr = run_program(setup + ATTEMPT + before_start + START + program + GOES_ON)
    return returncode, stdout.splitlines(), stderr[-2000:]
