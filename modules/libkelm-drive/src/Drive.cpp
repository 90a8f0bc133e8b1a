/*
 * Drive's methods run one velocity loop per axis on each update: vx and vy against the model's
 * wheel estimate, wz against the IMU yaw rate. The three outputs go to the model as the chassis
 * command. Both public ways of building a drive reach one private constructor through a model
 * handle whose deleter either deletes the model or leaves it to its owner.
 */
#include "libkelm-drive/src/Drive.hpp"

#include <limits>
#include <stdexcept>
#include <utility>

namespace libkelm::drive {

namespace {

// The drive never clamps; saturation is the model's to report.
constexpr double kNoOutputLimit = std::numeric_limits<double>::infinity();
// The drive's targets are velocities only.
constexpr double kNoReferenceAcceleration = 0.0;

// A newly built controller has zero integral and derivative state, so rebuilding from the
// configuration also clears the controller.
VelocityController controllerFor(const AxisVelocityControlConfig& axis) {
    return VelocityController(axis.pid, axis.ff);
}

}  // namespace

void Drive::ModelDeleter::operator()(kinematics::IKinematics* m) const {
    if (owning) {
        delete m;
    }
}

// A null unique_ptr becomes a null owning handle, which the delegated constructor refuses.
Drive::Drive(std::unique_ptr<kinematics::IKinematics> kinematics, const ChassisVelocityControlConfig& config,
             hal::imu::IIMU& imu)
    : Drive(ModelHandle(kinematics.release(), ModelDeleter{true}), config, imu) {}

Drive::Drive(ModelHandle kinematics, const ChassisVelocityControlConfig& config, hal::imu::IIMU& imu)
    : model(std::move(kinematics)),
      velocityControlConfig(config),
      imuRef(imu),
      vxController(controllerFor(config.vx)),
      vyController(controllerFor(config.vy)),
      wzController(controllerFor(config.wz)) {
    // The borrowed path reaches this check too, so a null borrowed model is refused here as well.
    if (!model) {
        throw std::invalid_argument("Kinematics pointer cannot be null");
    }
}

std::unique_ptr<Drive> Drive::withBorrowedModel(kinematics::IKinematics* kinematics,
                                                const ChassisVelocityControlConfig& config, hal::imu::IIMU& imu) {
    // Uses new rather than make_unique because the constructor it calls is private.
    return std::unique_ptr<Drive>(new Drive(ModelHandle(kinematics, ModelDeleter{false}), config, imu));
}

kinematics::MotorCommands Drive::update(double dt) {
    const foundation::ChassisVelocity estimate = model->estimateState();
    // Kept so that estimateState reports this update's yaw rate without reading the IMU again.
    lastYawRate = imuRef.getYawRate();
    const foundation::ChassisVelocity command{
        vxController.compute(targetVelocity.vx, kNoReferenceAcceleration, estimate.vx, dt, kNoOutputLimit),
        vyController.compute(targetVelocity.vy, kNoReferenceAcceleration, estimate.vy, dt, kNoOutputLimit),
        wzController.compute(targetVelocity.wz, kNoReferenceAcceleration, lastYawRate, dt, kNoOutputLimit),
    };
    return model->applyCommand(command, dt);
}

foundation::ChassisVelocity Drive::estimateState() const {
    foundation::ChassisVelocity estimate = model->estimateState();
    estimate.wz = lastYawRate;
    return estimate;
}

void Drive::hardStop() {
    targetVelocity = {};
    // Clears the integral and the derivative filter, so no windup from before the stop carries
    // into later updates.
    resetVelocityControllers();
    model->hardStop();
}

void Drive::setVelocityControlConfig(const ChassisVelocityControlConfig& config) {
    velocityControlConfig = config;
    // Rebuilding, unlike setGains or setFF, also zeroes each controller's state.
    initControllers();
}

void Drive::initControllers() {
    vxController = controllerFor(velocityControlConfig.vx);
    vyController = controllerFor(velocityControlConfig.vy);
    wzController = controllerFor(velocityControlConfig.wz);
}

void Drive::resetVelocityControllers() {
    vxController.reset();
    vyController.reset();
    wzController.reset();
}

void Drive::applyPowerCommand(const foundation::ChassisVelocity& direction, int powerPercent) {
    model->applyPowerCommand(direction, powerPercent);
}

}  // namespace libkelm::drive
