/*
 * Builds the submodule platform for hardware health checks: the component enum, the read-only
 * ComponentStatus and ProbeResult, the writable ProbeOptions, the ProbeFailedError exception and
 * the static entry points of Platform. A probe returns a ProbeResult whose component entries
 * Python reads in place rather than as copies. The mock failure switches let a script make chosen
 * components fail later probes.
 */
#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "libkelm-hal/src/Platform.hpp"
#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

namespace libkelm::hal::bindings {

namespace {

using platform::Component;
using platform::ComponentStatus;
using platform::Platform;
using platform::ProbeFailedError;
using platform::ProbeOptions;
using platform::ProbeResult;

// The form is "<ComponentStatus " + component name + " ok=True" or " ok=False", then "
// detail='...'" only when detail is not empty, then ">".
std::string componentStatusRepr(const ComponentStatus& status) {
    std::string text = "<ComponentStatus ";
    text += platform::toString(status.component);
    text += " ok=";
    text += status.ok ? "True" : "False";
    if (!status.detail.empty()) {
        text += " detail='";
        text += status.detail;
        text += "'";
    }
    text += ">";
    return text;
}

/// The result's own entries, each keeping the result alive.
py::list componentsOf(const py::object& self) {
    // Cast by reference, so each pointer taken below points into this result's own vector, not
    // into a copy.
    auto& result = self.cast<ProbeResult&>();
    py::list entries;
    for (ComponentStatus& status : result.components) {
        // reference_internal with parent self ties each entry's lifetime to the ProbeResult's
        // Python object, which stays alive while any entry is held.
        entries.append(py::cast(&status, py::return_value_policy::reference_internal, self));
    }
    return entries;
}

}  // namespace

void bind_platform(py::module_& m) {
    py::module_ sub = m.def_submodule("platform", "Hardware health-check API");

    // export_values also puts the three names straight into the platform submodule, so
    // platform.IMU is this enum value, separate from hal's IMU class.
    CheckedEnum<Component>(sub, "Component")
        .value("STM32_BRIDGE", Component::STM32_BRIDGE)
        .value("IMU", Component::IMU)
        .value("MOTORS", Component::MOTORS)
        .export_values();

    CheckedClass<ComponentStatus>(sub, "ComponentStatus")
        .def_readonly("component", &ComponentStatus::component)
        .def_readonly("ok", &ComponentStatus::ok)
        .def_readonly("detail", &ComponentStatus::detail)
        .def("__repr__", &componentStatusRepr);

    // __bool__ makes "if result:" test ok, and __repr__ prints the same text as summary().
    CheckedClass<ProbeResult>(sub, "ProbeResult")
        .def_readonly("ok", &ProbeResult::ok)
        .def_property_readonly("components", &componentsOf)
        .def("failed_components", &ProbeResult::failedComponents)
        .def("summary", &ProbeResult::summary)
        .def("__bool__", [](const ProbeResult& result) { return result.ok; })
        .def("__repr__", &ProbeResult::summary);

    // The only class here that Python can construct; its fields are writable, so a script sets
    // timeouts and requirements before passing the options in.
    CheckedClass<ProbeOptions>(sub, "ProbeOptions")
        .def(py::init<>())
        .def_readwrite("stm32_timeout_ms", &ProbeOptions::stm32_timeout_ms)
        .def_readwrite("imu_timeout_ms", &ProbeOptions::imu_timeout_ms)
        .def_readwrite("motor_timeout_ms", &ProbeOptions::motor_timeout_ms)
        .def_readwrite("require_stm32", &ProbeOptions::require_stm32)
        .def_readwrite("require_imu", &ProbeOptions::require_imu)
        .def_readwrite("require_motors", &ProbeOptions::require_motors);

    // The message is the summary; the failed result itself stays on the native side.
    py::register_exception<ProbeFailedError>(sub, "ProbeFailedError", PyExc_RuntimeError);

    // Both probe and require_healthy default to a freshly constructed ProbeOptions when none is
    // passed.
    CheckedClass<Platform>(sub, "Platform")
        .def_static("probe", &Platform::probe, py::arg("options") = ProbeOptions())
        .def_static("require_healthy", &Platform::requireHealthy, py::arg("options") = ProbeOptions())
        .def_static("set_mock_probe_failure", &Platform::setMockProbeFailure, py::arg("component"),
                    py::arg("fail"))
        .def_static("clear_mock_probe_failures", &Platform::clearMockProbeFailures);
}

}  // namespace libkelm::hal::bindings
