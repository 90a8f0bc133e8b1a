/*
 * Registers foundation's plain value types with Python, each with constructors, read-write fields
 * and one text form shared by repr() and str(). describe builds that text from name-value pairs
 * whose numbers are printed in the classic locale, so the output does not depend on the process
 * locale. Pose is formatted separately because its position is a three-element vector, exposed as
 * a NumPy view.
 */
#include <initializer_list>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

// GCC 12 reports a false maybe-uninitialized in Eigen's fixed-size move, as pybind11's Eigen caster
// instantiates it; the storage is fully written before it is read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <pybind11/eigen.h>
#pragma GCC diagnostic pop

#include "foundation/types.hpp"
#include "libkelm-foundation/foundation_bindings.hpp"

namespace py = pybind11;

namespace libkelm::foundation::bindings {

namespace {

// The standard stream's default general format: 1e-05, 1.23457e+06, -0, -nan.
std::string numberText(double value) {
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point and adds no digit grouping, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

using Field = std::pair<std::string_view, double>;

// "Type(a=1, b=2)"
std::string describe(std::string_view type, std::initializer_list<Field> fields) {
    std::string text(type);
    text += '(';
    // Empty before the first field, so no separator precedes it; for PidGains with kp=1, ki=0,
    // kd=0.5 the loop yields PidGains(kp=1, ki=0, kd=0.5).
    std::string_view separator;
    for (const auto& [name, value] : fields) {
        text.append(separator).append(name).append("=").append(numberText(value));
        separator = ", ";
    }
    text += ')';
    return text;
}

// Fields are listed in the same order as the keyword arguments of the PidConfig constructor.
std::string describePidConfig(const PidConfig& c) {
    return describe("PidConfig", {{"kp", c.kp},
                                  {"ki", c.ki},
                                  {"kd", c.kd},
                                  {"integral_max", c.integral_max},
                                  {"integral_deadband", c.integral_deadband},
                                  {"derivative_lpf_alpha", c.derivative_lpf_alpha},
                                  {"output_min", c.output_min},
                                  {"output_max", c.output_max}});
}

std::string describePidGains(const PidGains& g) {
    return describe("PidGains", {{"kp", g.kp}, {"ki", g.ki}, {"kd", g.kd}});
}

std::string describeFeedforward(const Feedforward& f) {
    return describe("Feedforward", {{"kS", f.kS}, {"kV", f.kV}, {"kA", f.kA}});
}

std::string describeMotorCalibration(const MotorCalibration& c) {
    return describe("MotorCalibration", {{"ticks_to_rad", c.ticks_to_rad}, {"vel_lpf_alpha", c.vel_lpf_alpha}});
}

std::string describeChassisVelocity(const ChassisVelocity& v) {
    return describe("ChassisVelocity", {{"vx", v.vx}, {"vy", v.vy}, {"wz", v.wz}});
}

// Built by hand instead of through describe because position is printed as a bracketed list of its
// x, y and z components.
std::string describePose(const Pose& p) {
    return "Pose(position=[" + numberText(p.position.x()) + ", " + numberText(p.position.y()) + ", " +
           numberText(p.position.z()) + "], heading=" + numberText(p.heading) + ")";
}

// repr() and str() give the same text.
template <class Class, class Describe>
void addTextForm(Class& cls, Describe describe_value) {
    // Both special methods are bound to the same function, so one change alters both forms.
    cls.def("__repr__", describe_value).def("__str__", describe_value);
}

}  // namespace

void bindPidConfig(py::module_& m) {
    // Each keyword default is read once, at registration, from a value-initialized PidConfig, so
    // an omitted Python argument gets the C++ default member value.
    const PidConfig defaults{};
    CheckedClass<PidConfig> cls(m, "PidConfig");
    // Brace initialization takes the arguments positionally, so their order here must stay in step
    // with the order PidConfig{...} expects.
    cls.def(py::init([](double kp, double ki, double kd, double integral_max, double integral_deadband,
                        double derivative_lpf_alpha, double output_min, double output_max) {
                return PidConfig{kp, ki, kd, integral_max, integral_deadband, derivative_lpf_alpha, output_min,
                                 output_max};
            }),
            py::arg("kp") = defaults.kp, py::arg("ki") = defaults.ki, py::arg("kd") = defaults.kd,
            py::arg("integral_max") = defaults.integral_max, py::arg("integral_deadband") = defaults.integral_deadband,
            py::arg("derivative_lpf_alpha") = defaults.derivative_lpf_alpha,
            py::arg("output_min") = defaults.output_min, py::arg("output_max") = defaults.output_max)
        .def_readwrite("kp", &PidConfig::kp)
        .def_readwrite("ki", &PidConfig::ki)
        .def_readwrite("kd", &PidConfig::kd)
        .def_readwrite("integral_max", &PidConfig::integral_max)
        .def_readwrite("integral_deadband", &PidConfig::integral_deadband)
        .def_readwrite("derivative_lpf_alpha", &PidConfig::derivative_lpf_alpha)
        .def_readwrite("output_min", &PidConfig::output_min)
        .def_readwrite("output_max", &PidConfig::output_max);
    addTextForm(cls, &describePidConfig);
}

void bindPidGains(py::module_& m) {
    CheckedClass<PidGains> cls(m, "PidGains");
    // The bare form keeps the default field values; the three-argument form sets kp, ki and kd in
    // that order, and all three are required.
    cls.def(py::init<>())
        .def(py::init<double, double, double>(), py::arg("kp"), py::arg("ki"), py::arg("kd"))
        .def_readwrite("kp", &PidGains::kp)
        .def_readwrite("ki", &PidGains::ki)
        .def_readwrite("kd", &PidGains::kd);
    addTextForm(cls, &describePidGains);
}

void bindFeedforward(py::module_& m) {
    CheckedClass<Feedforward> cls(m, "Feedforward");
    // The three-argument form takes kS, kV and kA in that order; FeedforwardController uses kS as
    // the signed static term, kV per unit of velocity and kA per unit of acceleration.
    cls.def(py::init<>())
        .def(py::init<double, double, double>(), py::arg("kS"), py::arg("kV"), py::arg("kA"))
        .def_readwrite("kS", &Feedforward::kS)
        .def_readwrite("kV", &Feedforward::kV)
        .def_readwrite("kA", &Feedforward::kA);
    addTextForm(cls, &describeFeedforward);
}

void bindMotorCalibration(py::module_& m) {
    CheckedClass<MotorCalibration> cls(m, "MotorCalibration");
    // Both fields feed MotorAdapter: a non-positive ticks_to_rad yields zero velocity commands,
    // and vel_lpf_alpha is clamped to 0..1 there.
    cls.def(py::init<>())
        .def(py::init<double, double>(), py::arg("ticks_to_rad"), py::arg("vel_lpf_alpha"))
        .def_readwrite("ticks_to_rad", &MotorCalibration::ticks_to_rad)
        .def_readwrite("vel_lpf_alpha", &MotorCalibration::vel_lpf_alpha);
    addTextForm(cls, &describeMotorCalibration);
}

void bindChassisVelocity(py::module_& m) {
    CheckedClass<ChassisVelocity> cls(m, "ChassisVelocity");
    cls.def(py::init<>())
        .def(py::init<double, double, double>(), py::arg("vx"), py::arg("vy"), py::arg("wz"))
        .def_readwrite("vx", &ChassisVelocity::vx)
        .def_readwrite("vy", &ChassisVelocity::vy)
        .def_readwrite("wz", &ChassisVelocity::wz);
    addTextForm(cls, &describeChassisVelocity);
}

// Only a default constructor is bound, so a pose is filled by assigning position and heading
// afterwards.
void bindPose(py::module_& m) {
    CheckedClass<Pose> cls(m, "Pose");
    // The getter hands out a read-only NumPy view of the pose's own storage (const reference +
    // reference_internal keeps the pose alive); the setter copies a converted array in.
    cls.def(py::init<>())
        .def_property(
            "position", [](const Pose& pose) -> const Eigen::Vector3f& { return pose.position; },
            [](Pose& pose, const Eigen::Vector3f& position) { pose.position = position; },
            py::return_value_policy::reference_internal)
        .def_readwrite("heading", &Pose::heading);
    addTextForm(cls, &describePose);
}

}  // namespace libkelm::foundation::bindings
