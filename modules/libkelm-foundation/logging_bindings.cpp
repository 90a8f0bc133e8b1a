/*
 * Gives Python the logging controls: the Level enum, setup and teardown, global, per-file and
 * per-package thresholds, and two ways to log. The four direct level functions skip the file and
 * package thresholds. _log_filtered applies those thresholds for the path it is given before it
 * logs.
 */
#include <string>

#include <spdlog/logger.h>

#include "foundation/logging.hpp"
#include "libkelm-foundation/foundation_bindings.hpp"

namespace py = pybind11;

namespace libkelm::foundation::bindings {

namespace {

using logging::Level;

// Python's direct level functions: straight to the shared logger, past the file and package
// thresholds, and never treated as a format string.
template <spdlog::level::level_enum level>
void logDirect(const std::string& message) {
    // An empty source_loc attaches no file or line to the record, and the explicit length carries
    // a message with embedded NUL bytes whole.
    logging::core()->log(spdlog::source_loc{}, level, spdlog::string_view_t(message.data(), message.size()));
}

// Tests the threshold for filepath first, so nothing is logged for a disabled file or package; the
// same path is then passed on for display.
void logFiltered(Level level, const std::string& filepath, const std::string& message) {
    if (logging::is_enabled_for(level, filepath.c_str())) {
        logging::log(level, filepath.c_str(), message);
    }
}

// Values are listed from least to most severe, ending with off.
void bindLevel(py::module_& m) {
    // Scoped and not arithmetic: a member equals only itself and has no ordering.
    CheckedEnum<Level>(m, "Level")
        .value("trace", Level::trace)
        .value("debug", Level::debug)
        .value("info", Level::info)
        .value("warn", Level::warn)
        .value("error", Level::error)
        .value("critical", Level::critical)
        .value("off", Level::off);
}

void bindLoggingFunctions(py::module_& module) {
    CheckedModule m(module);
    m.def("initialize_logging", &logging::init, "Initialize and enable the logging system");
    m.def("shutdown_logging", &logging::shutdown,
          "Flush and tear down the logger so that no further log calls touch spdlog");
    m.def("initialize_timer", &logging::initialize_timer, "Initialize the timer for elapsed time logging");
    m.def("set_global_level", &logging::set_global_level,
          "\n        Set the global runtime log level. Messages below this level are filtered.\n\n"
          "        Args:\n"
          "            level: The minimum log level to display (e.g., Level.trace, Level.debug, Level.info)\n    ",
          py::arg("level"));
    m.def("set_file_level", &logging::set_file_level,
          "\n        Set the log level for a specific source file (by basename).\n\n"
          "        Args:\n"
          "            filename: The source file basename (e.g., \"fused_odometry\")\n"
          "            level: The minimum log level for this file\n    ",
          py::arg("filename"), py::arg("level"));
    m.def("clear_file_level", &logging::clear_file_level,
          "\n        Remove the log level filter for a specific source file.\n\n"
          "        Args:\n"
          "            filename: The source file basename to clear\n    ",
          py::arg("filename"));
    m.def("clear_filters", &logging::clear_filters,
          "\n        Clear all file-specific filters and reset global level to INFO.\n    ");
    // Only debug, info, warn and error get direct functions; there is none for trace or critical,
    // and error maps to spdlog's err level.
    m.def("debug", &logDirect<spdlog::level::debug>, "\n        Log a message with severity level debug\n    ",
          py::arg("message"));
    m.def("info", &logDirect<spdlog::level::info>, "\n        Log a message with severity level info\n    ",
          py::arg("message"));
    m.def("warn", &logDirect<spdlog::level::warn>, "\n        Log a message with severity level warn\n    ",
          py::arg("message"));
    m.def("error", &logDirect<spdlog::level::err>, "\n        Log a message with severity level error\n    ",
          py::arg("message"));
    m.def("set_package_level", &logging::set_package_level,
          "\n        Set the log level for all source files whose path contains the given substring.\n\n"
          "        Package filters are checked after file-specific filters (set_file_level).\n"
          "        Path fragments such as \"libkelm-motion\" (a native module's directory) or\n"
          "        \"libkelm/step/motion\" (a Python package's path) match groups of files.\n\n"
          "        Args:\n"
          "            package: A substring to match against the full source file path\n"
          "            level: The minimum log level for matching files\n    ",
          py::arg("package"), py::arg("level"));
    m.def("clear_package_level", &logging::clear_package_level,
          "\n        Remove the log level filter for a package substring.\n\n"
          "        Args:\n"
          "            package: The package substring to clear\n    ",
          py::arg("package"));
    // Unlike the direct functions, this one takes any Level member instead of being one function
    // per level, so trace and critical are reachable here.
    m.def("_log_filtered", &logFiltered,
          "\n        Log a message with file-based filtering (internal use).\n\n"
          "        Checks is_enabled_for(level, filepath) before logging, supporting both\n"
          "        per-file filtering (set_file_level) and package filtering (set_package_level).\n\n"
          "        Args:\n"
          "            level: The log level\n"
          "            filepath: The full source file path (used for filtering and display)\n"
          "            message: The log message\n    ",
          py::arg("level"), py::arg("filepath"), py::arg("message"));
}

}  // namespace

// Level is registered before the functions, so the signatures of the functions that take it name
// the Python type.
void bindLogging(py::module_& m) {
    bindLevel(m);
    bindLoggingFunctions(m);
}

}  // namespace libkelm::foundation::bindings
