// Native cost of one simulator tick on tables of 0, 4, 40 and 400 collision walls, for a robot
// travelling 0.5 cm and 5 cm per tick. Prints ns per tick, ticks per second and how much faster than
// real time the simulation runs at a 10 ms tick. Then, on the 400-wall table, two ticks that wall
// contact makes dearer: a robot pressed head-on against the table's edge, and a robot turning in
// place in the lane (every turning sub-step is tested against the walls).
//
// The robot drives straight along a free lane through the middle of a 400 x 300 cm table; the walls
// stand in rows beside the lane, so every sub-step tests all of them without being stopped. Near the
// end of the lane the robot is put back to its start (which also empties the trace, as a program
// that runs for long would).

#include <cstdio>
#include <vector>

#include "bench_timing.hpp"
#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/Collision.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace {

using libkelm::map::MapSegment;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::SimMotorMap;
using libkelm::sim::SimWorld;

constexpr float kTickSec = 0.01f;
constexpr float kTableWidthCm = 400.0f;
constexpr float kTableHeightCm = 300.0f;
constexpr float kLaneY = 150.0f;
constexpr float kLaneStartX = 20.0f;
constexpr float kLaneEndX = 370.0f;
constexpr float kContactCmPerTick = 5.0f;
constexpr int kRepeats = 5;
constexpr double kMinRunSec = 0.2;

// The table without walls has no size either, so the simulator moves without sub-steps. Otherwise
// the boundary gives 4 walls and every wall of width 2 cm gives 4 more.
WorldMap tableWithWalls(int collisionWalls) {
    WorldMap map;
    if (collisionWalls == 0) return map;
    map.widthCm = kTableWidthCm;
    map.heightCm = kTableHeightCm;
    const int thickWalls = (collisionWalls - 4) / 4;
    for (int i = 0; i < thickWalls; ++i) {
        const float x = 10.0f + static_cast<float>(i / 2 % 25) * 15.0f;
        const bool below = i % 2 == 0;
        const float row = static_cast<float>(i / 50) * 40.0f;
        const float y0 = below ? kLaneY - 30.0f - row : kLaneY + 30.0f + row;
        const float y1 = below ? y0 - 25.0f : y0 + 25.0f;
        map.segments.push_back(MapSegment{SegmentKind::Wall, x, y0, x + 8.0f, y1, 2.0f});
    }
    return map;
}

// Wheel speed for the given travel per tick, reached at once by a very short motor time constant.
SimWorld robotOnLane(const WorldMap& map, float cmPerTick) {
    RobotConfig robot;
    SimMotorMap motors;
    motors.motor_time_constant_sec = 1e-4f;
    motors.max_wheel_velocity_rad_s = cmPerTick / kTickSec / 100.0f / robot.wheel_radius_m;
    SimWorld sim;
    sim.configure(robot, motors);
    sim.setMap(map);
    sim.setPose(Pose2D{kLaneStartX, kLaneY, 0.0f});
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 100);
    return sim;
}

// Both wheels forward at full power, the robot's front 0.5 cm short of the table's right edge, so
// every tick is blocked by it.
SimWorld robotPressedAgainstTheEdge(const WorldMap& map, float cmPerTick) {
    SimWorld sim = robotOnLane(map, cmPerTick);
    sim.setPose(Pose2D{kTableWidthCm - 9.5f, kLaneY, 0.0f});
    return sim;
}

// Opposite wheels at full power: the robot turns on the spot in the middle of the lane.
SimWorld robotTurningInPlace(const WorldMap& map, float cmPerTick) {
    SimWorld sim = robotOnLane(map, cmPerTick);
    sim.setPose(Pose2D{0.5f * kTableWidthCm, kLaneY, 0.0f});
    sim.setMotorCommand(0, -100);
    return sim;
}

enum class Lane { Wrap, Stay };

void runTicks(SimWorld& sim, long ticks, Lane lane) {
    for (long i = 0; i < ticks; ++i) {
        sim.tick(kTickSec);
        if (lane == Lane::Wrap && sim.pose().x > kLaneEndX) sim.setPose(Pose2D{kLaneStartX, kLaneY, 0.0f});
    }
}

// The warm-up gets the wheels to speed and grows the trace storage.
double nanosecondsPerTick(SimWorld& sim, Lane lane) {
    return bench::bestNanosecondsPerCall([&](long ticks) { runTicks(sim, ticks, lane); }, kRepeats, kMinRunSec);
}

void printRow(int walls, float cmPerTick, SimWorld sim) {
    const double ns = nanosecondsPerTick(sim, Lane::Wrap);
    const double ticksPerSecond = 1e9 / ns;
    std::printf("%6d %9.1f %11.1f %14.0f %20.0f:1\n", walls, cmPerTick, ns, ticksPerSecond, ticksPerSecond * kTickSec);
}

void printContactRow(const char* what, SimWorld sim) {
    std::printf("%-26s %11.1f\n", what, nanosecondsPerTick(sim, Lane::Stay));
}

}  // namespace

int main() {
    std::printf("simulator tick, %.0f ms per tick, best of %d runs\n\n", kTickSec * 1000.0f, kRepeats);
    std::printf("%6s %9s %11s %14s %22s\n", "walls", "cm/tick", "ns/tick", "ticks/s", "sim time : wall time");
    for (const int walls : {0, 4, 40, 400}) {
        const WorldMap map = tableWithWalls(walls);
        const std::size_t built = libkelm::sim::collision::buildCollisionWalls(map).size();
        if (built != static_cast<std::size_t>(walls)) {
            std::fprintf(stderr, "table meant to have %d collision walls has %zu\n", walls, built);
            return 1;
        }
        for (const float cmPerTick : {0.5f, 5.0f}) printRow(walls, cmPerTick, robotOnLane(map, cmPerTick));
    }
    const WorldMap crowded = tableWithWalls(400);
    std::printf("\n400 walls, wheel travel %.1f cm per tick\n", kContactCmPerTick);
    std::printf("%-26s %11s\n", "", "ns/tick");
    printContactRow("pressed against a wall", robotPressedAgainstTheEdge(crowded, kContactCmPerTick));
    printContactRow("turning in place", robotTurningInPlace(crowded, kContactCmPerTick));
    return 0;
}
