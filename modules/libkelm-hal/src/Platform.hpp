#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace libkelm::hal::platform {

/// The platform components a health probe checks, in probe order.
enum class Component : std::uint8_t {
    STM32_BRIDGE = 0,  ///< the link to the STM32 coprocessor
    IMU = 1,
    MOTORS = 2,
};

/// "stm32_bridge", "imu", "motors"; "unknown" for any other value.
const char* toString(Component component);

struct ComponentStatus {
    Component component = Component::STM32_BRIDGE;
    bool ok = false;
    std::string detail;  ///< free text; may be empty
};

struct ProbeResult {
    /// The overall verdict: false only when a required component failed.
    bool ok = false;
    /// One entry per probed component, in probe order.
    std::vector<ComponentStatus> components;

    /// Copies of the entries that are not ok, in their order.
    std::vector<ComponentStatus> failedComponents() const;
    /// A header line "Platform probe: OK" or "... FAILED", then one line per entry such as
    /// "  - imu: FAIL (mock: forced failure)"; every line ends in a line feed.
    std::string summary() const;
};

struct ProbeOptions {
    // Time allowed per component; this build contacts no hardware and so never waits.
    int stm32_timeout_ms = 1500;
    int imu_timeout_ms = 1500;
    int motor_timeout_ms = 500;
    // Whether a failure of the component makes the verdict unhealthy.
    bool require_stm32 = true;
    bool require_imu = true;
    bool require_motors = false;
};

/// An unhealthy verdict of Platform::requireHealthy; the message is the result's summary.
class ProbeFailedError : public std::runtime_error {
public:
    explicit ProbeFailedError(ProbeResult failed);

    ProbeResult result;
};

/// The health probe, asked before a robot program starts moving. In this build it contacts no
/// hardware: every component is healthy unless a forced failure is set for it, so that programs and
/// their tests can exercise the unhealthy path.
class Platform {
public:
    Platform() = delete;

    /// Probes the components in order; a failed component that is not required leaves the verdict
    /// healthy. The forced-failure flags are read once per component, so a concurrent change can
    /// land between two components of one probe.
    static ProbeResult probe(const ProbeOptions& options);
    /// Probes; logs the summary at error and throws ProbeFailedError when the verdict is unhealthy,
    /// else logs the number of components at info.
    static void requireHealthy(const ProbeOptions& options);
    /// Forces the component to fail (or not) in later probes. A value outside the enumeration
    /// changes nothing.
    static void setMockProbeFailure(Component component, bool fail);
    static void clearMockProbeFailures();
};

}  // namespace libkelm::hal::platform
