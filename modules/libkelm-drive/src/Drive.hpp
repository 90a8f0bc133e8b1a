#pragma once

#include <memory>

#include "foundation/types.hpp"
#include "libkelm-drive/src/VelocityController.hpp"
#include "libkelm-hal/src/IIMU.hpp"
#include "libkelm-kinematics/IKinematics.hpp"

namespace libkelm::drive {

/// The tuning of one axis. A default record is a pure unit feedforward: its output is the reference.
struct AxisVelocityControlConfig {
    foundation::PidGains pid{0.0, 0.0, 0.0};
    foundation::Feedforward ff{0.0, 1.0, 0.0};
};

/// The chassis drive's tuning, one axis each.
struct ChassisVelocityControlConfig {
    AxisVelocityControlConfig vx;
    AxisVelocityControlConfig vy;
    AxisVelocityControlConfig wz;
};

/// The chassis drive: holds a body-frame target velocity and, on every update, closes one velocity
/// loop per axis on a kinematics model (vx, vy from the model's wheel estimate, wz from the IMU's
/// yaw rate) and hands the three outputs to the model as the chassis command.
///
/// The drive owns a model handed over natively and destroys it with itself; a borrowed model (one
/// owned by a Python object) is left to its owner, which must outlive the drive. The IMU is only
/// referenced and must outlive the drive too.
class Drive {
public:
    /// Takes the model, copies the configuration and builds the controllers; then throws
    /// std::invalid_argument "Kinematics pointer cannot be null" for a null model.
    Drive(std::unique_ptr<kinematics::IKinematics> kinematics, const ChassisVelocityControlConfig& config,
          hal::imu::IIMU& imu);
    /// A drive on a model that stays owned elsewhere; the same checks as the constructor.
    static std::unique_ptr<Drive> withBorrowedModel(kinematics::IKinematics* kinematics,
                                                    const ChassisVelocityControlConfig& config, hal::imu::IIMU& imu);

    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    /// Stores the body-frame target; nothing happens until the next update.
    void setVelocity(const foundation::ChassisVelocity& v) { targetVelocity = v; }
    /// One control step: reads the model's estimate and the IMU yaw rate, runs the three controllers
    /// (reference acceleration 0, no output limit) and returns what the model commanded. Allocates
    /// nothing beyond the model's result.
    kinematics::MotorCommands update(double dt);
    /// The model's estimate with wz replaced by the yaw rate of the last update (0 before the first);
    /// the IMU is not read.
    foundation::ChassisVelocity estimateState() const;
    std::size_t wheelCount() const { return model->wheelCount(); }
    /// Zero target; controllers and wheels keep their state, so the next updates slow down under control.
    void softStop() { targetVelocity = {}; }
    /// Zero target, controllers reset, wheels braked at once.
    void hardStop();
    /// Stores a copy and rebuilds the controllers, which returns their state to zero.
    void setVelocityControlConfig(const ChassisVelocityControlConfig& config);
    const ChassisVelocityControlConfig& getVelocityControlConfig() const { return velocityControlConfig; }
    /// Rebuilds the three controllers from the stored configuration.
    void initControllers();
    /// Resets the vx, vy and wz controllers; gains stay.
    void resetVelocityControllers();
    double getWheelRadius() const { return model->getWheelRadius(); }
    /// Forwards to the model; target and controllers are not touched.
    void applyPowerCommand(const foundation::ChassisVelocity& direction, int powerPercent);
    kinematics::IKinematics& kinematics() { return *model; }
    const kinematics::IKinematics& kinematics() const { return *model; }

private:
    /// Deletes the model only when the drive owns it.
    struct ModelDeleter {
        bool owning = true;
        void operator()(kinematics::IKinematics* m) const;
    };
    using ModelHandle = std::unique_ptr<kinematics::IKinematics, ModelDeleter>;

    Drive(ModelHandle kinematics, const ChassisVelocityControlConfig& config, hal::imu::IIMU& imu);

    ModelHandle model;
    foundation::ChassisVelocity targetVelocity{};
    ChassisVelocityControlConfig velocityControlConfig;
    hal::imu::IIMU& imuRef;
    VelocityController vxController;
    VelocityController vyController;
    VelocityController wzController;
    float lastYawRate = 0.0f;
};

}  // namespace libkelm::drive
