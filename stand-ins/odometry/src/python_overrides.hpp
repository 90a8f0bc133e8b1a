#pragma once

#include <bitset>
#include <string>
#include <type_traits>

#include <pybind11/pybind11.h>

#include "foundation/types.hpp"
#include "libkelm-bindings/checked_class.hpp"

// The Python override of `operation` (Python name `name`) if the object's Python class has one and
// it is not running already, with its result converted to `result`, else Source's own `fn`; the
// interface has none, so there the call raises RuntimeError.
#define LIBKELM_ODOMETRY_OVERRIDE(result, operation, name, fn, ...)                                   \
    if (!running_.test(operation)) {                                                                  \
        const Running running(running_, operation);                                                   \
        const pybind11::gil_scoped_acquire gil;                                                       \
        const pybind11::function override =                                                           \
            pybind11::get_override(static_cast<const Source*>(this), name);                           \
        if (override) {                                                                               \
            return overrideResult<result>(override(__VA_ARGS__), name);                               \
        }                                                                                             \
    }                                                                                                 \
    if constexpr (std::is_abstract_v<Source>) {                                                       \
        pybind11::pybind11_fail("Tried to call pure virtual function \"IOdometry::" name "\"");       \
    } else {                                                                                          \
        return Source::fn(__VA_ARGS__);                                                               \
    }

namespace libkelm::odometry::bindings {

namespace detail {

template <class Result>
inline constexpr bool kIsBoundClass =
    std::is_base_of_v<pybind11::detail::type_caster_generic, pybind11::detail::make_caster<Result>>;

inline std::string pythonClassName(pybind11::handle cls) {
    return pybind11::str(cls.attr("__name__"));
}

inline std::string classNameOf(pybind11::handle object) {
    return pythonClassName(pybind11::type::handle_of(object));
}

/// The name of Result's Python class: that of the bound class, or what the binding layer calls a number.
template <class Result>
std::string pythonTypeName() {
    if constexpr (kIsBoundClass<Result>) {
        return pythonClassName(pybind11::type::of<Result>());
    } else {
        return pybind11::detail::make_caster<Result>::name.text;
    }
}

/// The TypeError for an override result that is not of the type the operation must return.
template <class Result>
pybind11::type_error wrongResult(const pybind11::object& result, const char* operation) {
    return pybind11::type_error(std::string(operation) + "() of the odometry source must return " +
                                pythonTypeName<Result>() + ", not " + classNameOf(result));
}

/// Whether Python takes the object for a real number: it defines a float or an index conversion.
inline bool isRealNumber(pybind11::handle object) {
    const PyNumberMethods* number = Py_TYPE(object.ptr())->tp_as_number;
    return number != nullptr && (number->nb_float != nullptr || number->nb_index != nullptr);
}

/// A real number converted by its float or index conversion. The binding layer's own conversion
/// drops the reason a number fails to convert (an int too large for a float, a float conversion that
/// raises) and leaves only a wrong type, so what the conversion raises is passed on unchanged instead.
template <class Result>
Result floatResult(const pybind11::object& result, const char* operation) {
    if (!isRealNumber(result)) {
        throw wrongResult<Result>(result, operation);
    }
    const double value = PyFloat_AsDouble(result.ptr());
    if (value == -1.0 && PyErr_Occurred() != nullptr) {
        throw pybind11::error_already_set();
    }
    return static_cast<Result>(value);
}

/// An object of a bound class, loaded as the binding layer loads an argument.
template <class Result>
Result boundClassResult(const pybind11::object& result, const char* operation) {
    pybind11::detail::make_caster<Result> caster;
    // None loads as no object at all.
    if (!caster.load(result, true) || caster.value == nullptr) {
        throw wrongResult<Result>(result, operation);
    }
    return pybind11::detail::cast_op<Result>(caster);
}

}  // namespace detail

/// The result of the Python override of `operation` as Result: a float from any real number (an int
/// passes), a bound class's object as the binding layer loads it. A result that is no such object is a
/// TypeError naming the operation and the type that it must return, raised as an ordinary error: the
/// binding layer's own failed conversion would pass through the native caller to that caller's
/// dispatcher, which takes it for arguments that do not fit its overload and says so instead. An
/// object that was never initialized is refused before its memory is read. The results of update and
/// set_pose are ignored.
template <class Result>
Result overrideResult(const pybind11::object& result, const char* operation) {
    if constexpr (!std::is_void_v<Result>) {
        if (libkelm::bindings::detail::isUninitializedBoundObject(result.ptr())) {
            throw pybind11::type_error("an uninitialized " + detail::classNameOf(result) + " instance cannot be used");
        }
        if constexpr (std::is_floating_point_v<Result>) {
            return detail::floatResult<Result>(result, operation);
        } else {
            return detail::boundClassResult<Result>(result, operation);
        }
    }
}

/// What the native side of a Python subclass of an odometry source is: each native call, such as a
/// motion's, goes to the subclass's method of the snake_case name. An exception raised by an
/// override reaches the native caller as error_already_set and so reaches the Python caller above it
/// unchanged; so do the TypeError for a result of the wrong type and the error of a number that fails
/// to convert (overrideResult).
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
