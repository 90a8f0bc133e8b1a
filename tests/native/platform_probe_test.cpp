/*
 * Checks the platform probe under forced mock failures. toString names each Component and returns
 * unknown outside the enumeration. probe reports three component results, and requireHealthy
 * throws ProbeFailedError carrying that result, with its summary as the message. Forcing a failure
 * for a value outside the enumeration is ignored and leaves the real flags as they were.
 */
#include "libkelm-hal/src/Platform.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace libkelm::hal::platform;

// The forced-failure flags are process-wide; every test starts and ends with none set.
class PlatformProbe : public ::testing::Test {
protected:
    void SetUp() override { Platform::clearMockProbeFailures(); }
    void TearDown() override { Platform::clearMockProbeFailures(); }
};

TEST_F(PlatformProbe, ComponentNamesWithUnknownForValuesOutsideTheEnumeration) {
    EXPECT_STREQ(toString(Component::STM32_BRIDGE), "stm32_bridge");
    EXPECT_STREQ(toString(Component::IMU), "imu");
    EXPECT_STREQ(toString(Component::MOTORS), "motors");
    EXPECT_STREQ(toString(static_cast<Component>(3)), "unknown");
    EXPECT_STREQ(toString(static_cast<Component>(255)), "unknown");
}

TEST_F(PlatformProbe, FailedRequirementThrowsWithTheSummaryAndCarriesTheResult) {
    Platform::setMockProbeFailure(Component::IMU, true);
    // The expected summary comes from a plain probe made under the same forced flag.
    const ProbeResult expected = Platform::probe(ProbeOptions{});
    try {
        Platform::requireHealthy(ProbeOptions{});
        FAIL() << "requireHealthy returned on an unhealthy verdict";
    } catch (const ProbeFailedError& error) {
        EXPECT_EQ(std::string(error.what()), expected.summary());
        EXPECT_FALSE(error.result.ok);
        ASSERT_EQ(error.result.components.size(), 3u);
        EXPECT_EQ(error.result.failedComponents().size(), 1u);
        EXPECT_EQ(error.result.failedComponents()[0].component, Component::IMU);
    }
}

TEST_F(PlatformProbe, StatusWithEmptyDetailHasNoParentheses) {
    // A component entry is a component, an ok flag and a detail; with an empty detail only the
    // status follows the name.
    const ProbeResult result{.ok = false, .components = {{Component::MOTORS, false, ""}}};
    EXPECT_EQ(result.summary(), "Platform probe: FAILED\n  - motors: FAIL\n");
}

TEST_F(PlatformProbe, ComponentOutsideTheEnumerationWritesNoFlag) {
    Platform::setMockProbeFailure(Component::MOTORS, true);
    for (const int value : {3, 7, 255}) {
        Platform::setMockProbeFailure(static_cast<Component>(value), true);
        Platform::setMockProbeFailure(static_cast<Component>(value), false);
    }
    const ProbeResult result = Platform::probe(ProbeOptions{});
    // Only the MOTORS flag survives; it is the third entry, and the first two stay healthy.
    EXPECT_TRUE(result.components[0].ok);
    EXPECT_TRUE(result.components[1].ok);
    EXPECT_FALSE(result.components[2].ok);
}

}  // namespace
