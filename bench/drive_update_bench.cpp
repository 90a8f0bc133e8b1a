// Native cost of one chassis drive control step, Drive::update(0.01), over a differential drivetrain
// on the mock motors and IMU, with no simulator and with one attached (never ticked, so every step
// does the same work). Prints ns per update and the heap allocations per update, which should be
// one: the wheel speeds of the returned MotorCommands.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench_timing.hpp"
#include "foundation/logging.hpp"
#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-hal/src/IMU.hpp"
#include "libkelm-hal/src/Motor.hpp"
#include "libkelm-map/WorldMap.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"
#include "libkelm-sim/SimWorld.hpp"
#include "libkelm-tavrolo/DifferentialKinematics.hpp"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counts every allocation in the process, the shared libraries' included.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using libkelm::drive::ChassisVelocityControlConfig;
using libkelm::drive::Drive;
using libkelm::hal::imu::IMU;
using libkelm::hal::motor::Motor;
using libkelm::kinematics::differential::DifferentialKinematics;
using platform::mock::core::MockPlatform;

constexpr double kDt = 0.01;
constexpr int kRepeats = 5;
constexpr double kMinRunSec = 0.2;

void runUpdates(Drive& drive, long updates) {
    for (long i = 0; i < updates; ++i) {
        drive.update(kDt);
    }
}

double nanosecondsPerUpdate(Drive& drive) {
    return bench::bestNanosecondsPerCall([&](long updates) { runUpdates(drive, updates); }, kRepeats, kMinRunSec);
}

double allocationsPerUpdate(Drive& drive) {
    constexpr long updates = 10000;
    const long before = allocations.load();
    runUpdates(drive, updates);
    return static_cast<double>(allocations.load() - before) / updates;
}

// A tuned loop on every axis, so that every term of the controllers is computed.
ChassisVelocityControlConfig tunedConfig() {
    ChassisVelocityControlConfig config;
    for (auto* axis : {&config.vx, &config.vy, &config.wz}) {
        axis->pid = {1.0, 0.5, 0.05};
        axis->ff = {0.01, 1.0, 0.0};
    }
    return config;
}

void report(const char* setting, Drive& drive) {
    std::printf("%-22s %10.1f %14.2f\n", setting, nanosecondsPerUpdate(drive), allocationsPerUpdate(drive));
}

}  // namespace

int main() {
    logging::set_global_level(logging::Level::warn);  // the motors log their construction at info
    Motor left(0);
    Motor right(1);
    IMU imu;
    Drive drive(std::make_unique<DifferentialKinematics>(&left, &right, 0.15, 0.03), tunedConfig(), imu);
    drive.setVelocity({0.2, 0.0, 0.5});

    std::printf("Drive::update(%.2f), differential drive on the mock platform, best of %d runs\n\n", kDt, kRepeats);
    std::printf("%-22s %10s %14s\n", "setting", "ns/update", "allocs/update");
    report("no simulator", drive);
    MockPlatform::instance().configureSim(libkelm::sim::RobotConfig{}, libkelm::sim::SimMotorMap{},
                                          libkelm::map::WorldMap{}, libkelm::sim::Pose2D{100.0f, 100.0f, 0.0f});
    report("simulator attached", drive);
    MockPlatform::instance().detachSim();
    return 0;
}
