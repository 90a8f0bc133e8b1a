/*
 * Implements the mock health probe. A process-wide, mutex-guarded array of forced-failure flags
 * decides each component's status. probe builds one status per component in a fixed order, and
 * requireHealthy turns an unhealthy verdict into a logged ProbeFailedError. setMockProbeFailure
 * and clearMockProbeFailures write the flags, and probe reads them one at a time.
 */
#include "libkelm-hal/src/Platform.hpp"

#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

#include "foundation/logging.hpp"

namespace libkelm::hal::platform {

namespace {

// Sizes both the flag array and the isKnown bound, so it has to equal the number of Component
// enumerators.
constexpr std::size_t kComponentCount = 3;

// The failure report names the filter key and the shown path separately; both are this file's key.
constexpr logging::detail::SourceKey kLogKey{__FILE__};

/// The forced-failure flags, indexed by component; they last until the process ends.
struct MockProbeFailures {
    std::mutex mutex;
    std::array<bool, kComponentCount> failed{};
};

MockProbeFailures mockProbeFailures;

// The enumerators run 0..2, so any value of 3 or more is unknown; for example, a Component built
// from 7 fails this test.
bool isKnown(Component component) {
    return static_cast<std::size_t>(component) < kComponentCount;
}

// Indexes without a bounds check; probe passes only the three enumerators from probeOrder, so the
// index stays in range.
bool isForcedToFail(Component component) {
    const std::lock_guard lock(mockProbeFailures.mutex);
    return mockProbeFailures.failed[static_cast<std::size_t>(component)];
}

}  // namespace

const char* toString(Component component) {
    switch (component) {
        case Component::STM32_BRIDGE:
            return "stm32_bridge";
        case Component::IMU:
            return "imu";
        case Component::MOTORS:
            return "motors";
    }
    // Reached only for a value outside the enumeration, since every enumerator returns inside the
    // switch.
    return "unknown";
}

std::vector<ComponentStatus> ProbeResult::failedComponents() const {
    std::vector<ComponentStatus> failed;
    for (const ComponentStatus& status : components) {
        if (!status.ok) {
            failed.push_back(status);
        }
    }
    return failed;
}

std::string ProbeResult::summary() const {
    std::string text = "Platform probe: ";
    text += ok ? "OK" : "FAILED";
    text += '\n';
    for (const ComponentStatus& status : components) {
        text += "  - ";
        text += toString(status.component);
        text += ": ";
        text += status.ok ? "ok" : "FAIL";
        if (!status.detail.empty()) {
            text += " (";
            text += status.detail;
            text += ')';
        }
        text += '\n';
    }
    return text;
}

ProbeFailedError::ProbeFailedError(ProbeResult failed)
    : std::runtime_error(failed.summary()), result(std::move(failed)) {}

ProbeResult Platform::probe(const ProbeOptions& options) {
    const std::array<std::pair<Component, bool>, kComponentCount> probeOrder{{
        {Component::STM32_BRIDGE, options.require_stm32},
        {Component::IMU, options.require_imu},
        {Component::MOTORS, options.require_motors},
    }};
    ProbeResult result{.ok = true, .components = {}};
    for (const auto& [component, required] : probeOrder) {
        const bool failed = isForcedToFail(component);
        // Every component gets an entry, required or not. For example, with require_motors false,
        // a forced MOTORS failure shows as FAIL in the summary yet leaves ok true.
        result.components.push_back({component, !failed, failed ? "mock: forced failure" : "mock: ok"});
        if (failed && required) {
            result.ok = false;
        }
    }
    return result;
}

void Platform::requireHealthy(const ProbeOptions& options) {
    ProbeResult result = probe(options);
    if (!result.ok) {
        // The summary is built and logged before result is moved into the exception, which then
        // carries it.
        logging::logf_file(logging::Level::error, kLogKey.text, kLogKey.text, "[Platform] probe failed:\n{}",
                           result.summary());
        throw ProbeFailedError(std::move(result));
    }
    KELM_LOG(logging::Level::info, "[Platform] probe ok ({} components)", result.components.size());
}

void Platform::setMockProbeFailure(Component component, bool fail) {
    // Python can build a Component from any 8-bit integer; only the three flags may be written.
    if (!isKnown(component)) {
        return;
    }
    const std::lock_guard lock(mockProbeFailures.mutex);
    mockProbeFailures.failed[static_cast<std::size_t>(component)] = fail;
}

void Platform::clearMockProbeFailures() {
    const std::lock_guard lock(mockProbeFailures.mutex);
    mockProbeFailures.failed.fill(false);
}

}  // namespace libkelm::hal::platform
