#pragma once

#include <bitset>
#include <type_traits>

#include <pybind11/pybind11.h>

#include "foundation/types.hpp"

// The Python override of `operation` (Python name `name`) if the object's Python class has one and
// it is not running already, else Source's own `fn`; the interface has none, so there the call
// raises RuntimeError.
#define LIBKELM_ODOMETRY_OVERRIDE(result, operation, name, fn, ...)                                   \
    if (!running_.test(operation)) {                                                                  \
        const Running running(running_, operation);                                                   \
        PYBIND11_OVERRIDE_IMPL(result, Source, name, __VA_ARGS__);                                    \
    }                                                                                                 \
    if constexpr (std::is_abstract_v<Source>) {                                                       \
        pybind11::pybind11_fail("Tried to call pure virtual function \"IOdometry::" name "\"");       \
    } else {                                                                                          \
        return Source::fn(__VA_ARGS__);                                                               \
    }

namespace libkelm::odometry::bindings {

/// What the native side of a Python subclass of an odometry source is: each native call, such as a
/// motion's, goes to the subclass's method of the snake_case name. An exception raised by an
/// override reaches the native caller as error_already_set and so reaches the Python caller above it
/// unchanged.
template <class Source>
class PythonOverrides : public Source {
public:
    using Source::Source;

    void update(double dt) override { LIBKELM_ODOMETRY_OVERRIDE(void, Update, "update", update, dt) }
    foundation::Pose getPose() override {
        LIBKELM_ODOMETRY_OVERRIDE(foundation::Pose, GetPose, "get_pose", getPose)
    }
    void setPose(const foundation::Pose& pose) override {
        LIBKELM_ODOMETRY_OVERRIDE(void, SetPose, "set_pose", setPose, pose)
    }
    double getHeading() override { LIBKELM_ODOMETRY_OVERRIDE(double, GetHeading, "get_heading", getHeading) }
    foundation::ChassisVelocity getVelocity() override {
        LIBKELM_ODOMETRY_OVERRIDE(foundation::ChassisVelocity, GetVelocity, "get_velocity", getVelocity)
    }
    double getYaw() override { LIBKELM_ODOMETRY_OVERRIDE(double, GetYaw, "get_yaw", getYaw) }

private:
    enum Operation { Update, GetPose, SetPose, GetHeading, GetVelocity, GetYaw, kOperationCount };
    using Operations = std::bitset<kOperationCount>;

    /// Marks an operation as running in its Python override while it lives.
    class Running {
    public:
        Running(Operations& running, Operation operation) : running_(running), operation_(operation) {
            running_.set(operation_);
        }
        ~Running() { running_.reset(operation_); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        Operations& running_;
        Operation operation_;
    };

    // The operations whose Python override runs on this object. A native call of one of them from
    // inside its own override, which is what super() makes however the override is written or
    // wrapped, runs Source's operation instead of the override again.
    Operations running_;
};

}  // namespace libkelm::odometry::bindings

#undef LIBKELM_ODOMETRY_OVERRIDE
