#include "libkelm-foundation/FeedforwardController.hpp"
#include "libkelm-foundation/foundation_bindings.hpp"

namespace py = pybind11;

namespace libkelm::foundation::bindings {

void bindFeedforwardController(py::module_& m) {
    // def_readwrite reads `config` as a view of the controller's own member that keeps the controller
    // alive, and assigns by copying.
    CheckedClass<FeedforwardController>(m, "FeedforwardController")
        .def(py::init<Feedforward>(), py::arg("config") = Feedforward{})
        .def_readwrite("config", &FeedforwardController::config)
        .def("calculate", &FeedforwardController::calculate, py::arg("velocity"), py::arg("acceleration") = 0.0);
}

}  // namespace libkelm::foundation::bindings
