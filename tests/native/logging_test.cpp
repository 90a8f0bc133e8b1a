/*
 * Tests a logging front end that filters each message by its source path before formatting it and
 * writing it to stderr through an spdlog logger. The fixture clears every threshold and calls init
 * before and after each test, so no threshold or shutdown state leaks between tests. A
 * parameterised table checks which threshold decides. A file key matches the path's last component
 * with any extension dropped. A package key matches directories in the path, and the longest key
 * wins. The global level decides otherwise. The remaining tests capture stderr to check the line
 * format, lazy formatting, shutdown and init, exit handlers and concurrent threshold changes.
 */
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "foundation/logging.hpp"

using logging::Level;

namespace {

// Counts how often fmt formats it, to prove that filtered messages are never formatted.
struct CountedArgument {
    // Shared by every instance and every test, so a test that counts must reset it to zero first.
    // It is atomic so that formatting on any thread is counted.
    static inline std::atomic<int> formatted{0};
};

}  // namespace

// Each format call bumps the counter and writes the fixed text "counted", which is the text the
// output checks search for, e.g. "value counted".
template <>
struct fmt::formatter<CountedArgument> : fmt::formatter<std::string_view> {
    // The argument's value plays no part; only the fact that fmt reached this call matters.
    auto format(const CountedArgument&, fmt::format_context& ctx) const {
        ++CountedArgument::formatted;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

namespace {

// Paths without an extension, so the file key is the last component ("Motor", "Servo",
// "linear_motion") and the package keys are the directory names.
constexpr const char* kMotorPath = "modules/libkelm-hal/src/Motor";
constexpr const char* kServoPath = "modules/libkelm-hal/src/Servo";
constexpr const char* kMotionPath = "modules/libkelm-motion/src/linear_motion";

class Logging : public testing::Test {
protected:
    void SetUp() override { resetLogging(); }
    void TearDown() override { resetLogging(); }

    // clear_filters drops every file and package threshold and restores the global level to info.
    // init runs afterwards so that a test which called shutdown leaves a live logger behind.
    static void resetLogging() {
        logging::clear_filters();
        logging::init();
    }

    // Returns everything written to stderr while the action runs. Calls must not nest, because
    // gtest captures one stream at a time.
    template <class Action>
    static std::string stderrOf(Action&& action) {
        testing::internal::CaptureStderr();
        action();
        return testing::internal::GetCapturedStderr();
    }
};

// One threshold to apply before a query. The key is ignored for the global kind, so those cases
// pass an empty string.
struct Threshold {
    enum Kind { file, package, global } kind;
    std::string key;
    Level level;
};

// The name becomes the test-name suffix, so it must be unique and a valid identifier. The path may
// be null.
struct FilterCase {
    const char* name;
    std::vector<Threshold> thresholds;
    Level level;
    const char* path;
    bool expected;
};

class FilterPrecedence : public Logging, public testing::WithParamInterface<FilterCase> {};

TEST_P(FilterPrecedence, DecidesByFileThenPackageThenGlobal) {
    const FilterCase& c = GetParam();
    // Thresholds are applied in the order they are listed, on top of the fixture's default global
    // level of info.
    for (const Threshold& t : c.thresholds) {
        switch (t.kind) {
            case Threshold::file: logging::set_file_level(t.key, t.level); break;
            case Threshold::package: logging::set_package_level(t.key, t.level); break;
            case Threshold::global: logging::set_global_level(t.level); break;
        }
    }
    // Only the decision is checked; nothing is logged here.
    EXPECT_EQ(logging::is_enabled_for(c.level, c.path), c.expected);
}

// Unless a case sets it, the global level is info. For example, in FileRaisesAboveGlobal the
// "Motor" file threshold at error overrides global info, so a warn from kMotorPath is filtered. In
// MessageLevelOffNeverPasses, a message at off, or at the value 9 outside the enumeration, is
// rejected even when the threshold is trace.
const FilterCase kFilterCases[] = {
    {"GlobalInfoPassesInfo", {}, Level::info, kMotorPath, true},
    {"GlobalInfoFiltersDebug", {}, Level::debug, kMotorPath, false},
    {"GlobalOffFiltersCritical", {{Threshold::global, "", Level::off}}, Level::critical, kMotorPath, false},
    {"GlobalTracePassesTrace", {{Threshold::global, "", Level::trace}}, Level::trace, kMotorPath, true},
    {"FileLowersBelowGlobal", {{Threshold::file, "Motor", Level::debug}}, Level::debug, kMotorPath, true},
    {"FileRaisesAboveGlobal", {{Threshold::file, "Motor", Level::error}}, Level::warn, kMotorPath, false},
    {"FileMatchesBasenameInAnyDirectory", {{Threshold::file, "Motor", Level::debug}}, Level::debug,
     "modules/libkelm-platforms/mock/motor/src/Motor", true},
    {"FileIsNoSubstringMatch", {{Threshold::file, "Motor", Level::debug}}, Level::debug,
     "modules/libkelm-hal/src/MotorGroup", false},
    {"FileMatchesAPathWithExtension", {{Threshold::file, "fused_odometry", Level::debug}}, Level::debug,
     "libkelm/step/odometry/fused_odometry.py", true},
    {"FileBeatsPackage",
     {{Threshold::package, "libkelm-hal", Level::error}, {Threshold::file, "Motor", Level::debug}},
     Level::debug, kMotorPath, true},
    {"PackageAppliesToTheOtherFiles",
     {{Threshold::package, "libkelm-hal", Level::error}, {Threshold::file, "Motor", Level::debug}},
     Level::warn, kServoPath, false},
    {"PackageBeatsGlobal",
     {{Threshold::global, "", Level::error}, {Threshold::package, "libkelm-motion", Level::debug}},
     Level::debug, kMotionPath, true},
    {"GlobalDecidesOutsideThePackage",
     {{Threshold::global, "", Level::error}, {Threshold::package, "libkelm-motion", Level::debug}},
     Level::warn, kMotorPath, false},
    {"LongestPackageWins",
     {{Threshold::package, "libkelm-motion/src", Level::trace}, {Threshold::package, "libkelm-motion", Level::off}},
     Level::trace, kMotionPath, true},
    {"FileOffSilencesEverything", {{Threshold::file, "Motor", Level::off}}, Level::critical, kMotorPath, false},
    {"MessageLevelOffNeverPasses", {{Threshold::global, "", Level::trace}}, Level::off, kMotorPath, false},
    {"LevelOutsideTheEnumerationNeverPasses", {{Threshold::global, "", Level::trace}}, static_cast<Level>(9),
     kMotorPath, false},
    {"NullPathMatchesNoPackage", {{Threshold::package, "libkelm", Level::trace}}, Level::debug, nullptr, false},
};

// The lambda returns each case's name, so failures report it.
INSTANTIATE_TEST_SUITE_P(Table, FilterPrecedence, testing::ValuesIn(kFilterCases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// Starting state: the file threshold (error) blocks warn. Clearing it lets the package threshold
// (trace) decide. Clearing that falls back to global info, which filters debug and passes info.
TEST_F(Logging, ClearingThresholdsFallsBackStepByStep) {
    logging::set_package_level("libkelm-hal", Level::trace);
    logging::set_file_level("Motor", Level::error);
    EXPECT_FALSE(logging::is_enabled_for(Level::warn, kMotorPath));

    logging::clear_file_level("Motor");
    EXPECT_TRUE(logging::is_enabled_for(Level::trace, kMotorPath));

    logging::clear_package_level("libkelm-hal");
    EXPECT_FALSE(logging::is_enabled_for(Level::debug, kMotorPath));
    EXPECT_TRUE(logging::is_enabled_for(Level::info, kMotorPath));

    logging::clear_file_level("NeverSet");  // clearing what was never set changes nothing
    logging::clear_package_level("never-set");
    EXPECT_TRUE(logging::is_enabled_for(Level::info, kMotorPath));
}

// clear_filters also resets the spdlog logger's own level to info, as the last check shows.
TEST_F(Logging, ClearFiltersRemovesEveryThresholdAndRestoresInfo) {
    logging::set_global_level(Level::trace);
    logging::set_file_level("Motor", Level::trace);
    logging::set_package_level("libkelm-motion", Level::off);

    logging::clear_filters();

    EXPECT_FALSE(logging::is_enabled_for(Level::debug, kMotorPath));
    EXPECT_TRUE(logging::is_enabled_for(Level::info, kMotionPath));
    EXPECT_EQ(logging::core()->level(), spdlog::level::info);
}

// Both logf and logf_file are given a warn message that the Motor threshold (error) filters. The
// counter staying at 0 shows that the arguments are not formatted before the filter decides.
TEST_F(Logging, LogfFormatsNothingForAFilteredMessage) {
    CountedArgument::formatted = 0;
    logging::set_file_level("Motor", Level::error);

    logging::logf(Level::warn, kMotorPath, "value {}", CountedArgument{});
    logging::logf_file(Level::warn, kMotorPath, kServoPath, "value {}", CountedArgument{});
    EXPECT_EQ(CountedArgument::formatted, 0);

    // An admitted message formats its argument exactly once.
    const std::string out = stderrOf([] { logging::logf(Level::error, kMotorPath, "value {}", CountedArgument{}); });
    EXPECT_EQ(CountedArgument::formatted, 1);
    EXPECT_NE(out.find("value counted"), std::string::npos) << out;
}

// Each message is one line: the path in brackets, a space, the formatted text and a newline.
TEST_F(Logging, LogShowsThePathWithTheMessageOnOneLine) {
    const std::string out = stderrOf([] {
        logging::logf(Level::warn, kMotorPath, "Motor port {} is already in use!", 2);
        logging::logf(Level::info, kMotionPath, "dt={:.6f}s", 0.5);
    });
    EXPECT_NE(out.find("[modules/libkelm-hal/src/Motor] Motor port 2 is already in use!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[modules/libkelm-motion/src/linear_motion] dt=0.500000s\n"), std::string::npos) << out;
}

// The global level stays info, so the logger's own level must not stop a logf message that a file
// threshold admits.
TEST_F(Logging, LogEmitsBelowTheGlobalLevelWhenAFileThresholdAdmitsIt) {
    logging::set_file_level("Motor", Level::debug);
    const std::string out = stderrOf([] { logging::logf(Level::debug, kMotorPath, "admitted"); });
    EXPECT_NE(out.find("[modules/libkelm-hal/src/Motor] admitted"), std::string::npos) << out;
}

// The first path chooses the threshold and the second is shown in the brackets. Here "Platform"
// decides while "[probe]" is printed.
TEST_F(Logging, LogfFileFiltersByOnePathAndShowsTheOther) {
    logging::set_file_level("Platform", Level::off);
    const std::string filtered =
        stderrOf([] { logging::logf_file(Level::error, "modules/libkelm-hal/src/Platform", "probe", "code {}", 7); });
    EXPECT_EQ(filtered, "");

    logging::clear_file_level("Platform");
    const std::string shown =
        stderrOf([] { logging::logf_file(Level::error, "modules/libkelm-hal/src/Platform", "probe", "code {}", 7); });
    EXPECT_NE(shown.find("[probe] code 7"), std::string::npos) << shown;
}

// The key comes from this source file's own path, so thresholds for "logging_test" apply. The
// bracket shows that path without its extension.
TEST_F(Logging, KelmLogUsesTheSourceFileKeyWithoutExtension) {
    logging::set_file_level("logging_test", Level::off);
    EXPECT_EQ(stderrOf([] { KELM_LOG(Level::critical, "hidden {}", 1); }), "");

    logging::set_file_level("logging_test", Level::trace);
    const std::string out = stderrOf([] { KELM_LOG(Level::trace, "shown {}", 2); });
    EXPECT_NE(out.find("[tests/native/logging_test] shown 2"), std::string::npos) << out;
}

// After shutdown, core() still returns a logger, but neither logf nor direct calls on it print
// anything until init runs again.
TEST_F(Logging, CoreIsNeverNullAndShutdownSilencesUntilInit) {
    ASSERT_NE(logging::core(), nullptr);

    logging::shutdown();
    ASSERT_NE(logging::core(), nullptr);
    const std::string silent = stderrOf([] {
        logging::logf(Level::error, kMotorPath, "after shutdown");
        logging::core()->error("direct after shutdown");
    });
    EXPECT_EQ(silent, "");

    logging::init();
    const std::string again = stderrOf([] { logging::logf(Level::error, kMotorPath, "after init"); });
    EXPECT_NE(again.find("after init"), std::string::npos) << again;
}

// set_global_level sets the spdlog logger's level, so direct core() calls are filtered by spdlog
// itself.
TEST_F(Logging, GlobalLevelIsTheLoggersOwnLevel) {
    logging::set_global_level(Level::warn);
    EXPECT_EQ(logging::core()->level(), spdlog::level::warn);
    const std::string out = stderrOf([] {
        logging::core()->info("quiet");
        logging::core()->warn("loud");
    });
    EXPECT_EQ(out.find("quiet"), std::string::npos) << out;
    EXPECT_NE(out.find("loud"), std::string::npos) << out;
}

TEST_F(Logging, LoggingWorksFromExitHandlersAfterShutdownAndInit) {
    // Runs in a child process. The handler is registered between shutdown and init, and the
    // message it logs during exit must appear in the child's stderr.
    EXPECT_EXIT(
        {
            logging::shutdown();
            std::atexit([] { logging::logf(Level::warn, kMotorPath, "stopping motors at exit"); });
            logging::init();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "stopping motors at exit");
}

// One writer keeps setting and clearing unrelated keys while four readers check that the "Stable"
// threshold (warn) is seen the same way every time: info filtered and warn admitted.
TEST_F(Logging, ThresholdsAreConsistentWhileOtherThreadsChangeThem) {
    logging::set_file_level("Stable", Level::warn);
    constexpr const char* kStablePath = "modules/libkelm-hal/src/Stable";
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};

    std::thread writer([&] {
        // The key set at step i is cleared at step i+8. This keeps up to 16 churned keys moving in
        // and out while "Stable" is never touched.
        for (int i = 0; !stop; ++i) {
            logging::set_file_level("Churn" + std::to_string(i % 16), Level::trace);
            logging::set_package_level("libkelm-churn", Level::off);
            logging::clear_file_level("Churn" + std::to_string((i + 8) % 16));
            logging::clear_package_level("libkelm-churn");
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                if (logging::is_enabled_for(Level::info, kStablePath) ||
                    !logging::is_enabled_for(Level::warn, kStablePath)) {
                    ++wrong;
                }
                // Also runs the filtered logf path concurrently with the writer.
                logging::logf(Level::debug, kStablePath, "filtered {}", i);
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    // The writer is stopped only after every reader has finished, so it churns throughout the
    // reads.
    stop = true;
    writer.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
