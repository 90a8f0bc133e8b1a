/*
 * Routes log output through one spdlog logger that writes to stderr, filtered by a global
 * threshold and by optional thresholds per file and per package. state() builds a State on first
 * use and never destroys it. State holds the atomic global level, the threshold maps under a
 * shared mutex, the timer start, and the current logger under its own mutex. is_enabled_for makes
 * the filtering decision, reading only atomics while no path thresholds exist. log applies no
 * threshold itself: it formats "[path] message" and hands it straight to the sinks. init swaps in
 * a fresh stderr logger, and shutdown swaps in one without sinks and flushes the old one.
 */
#include "foundation/logging.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace logging {

namespace {

constexpr Level kDefaultGlobalLevel = Level::info;
constexpr const char* kLoggerName = "corvane";
// Elapsed seconds since initialize_timer(), level, then "[path] message" for filtered calls.
constexpr const char* kLinePattern = "[%*s] [%l] %v";
// The flag character that the "%*" in kLinePattern refers to; the two must change together.
constexpr char kElapsedFlag = '*';

using SteadyClock = std::chrono::steady_clock;

// The steady clock never goes backwards, so the elapsed seconds printed on each line cannot turn
// negative.
std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

spdlog::level::level_enum toSpdlog(Level level) {
    return static_cast<spdlog::level::level_enum>(level);
}

// Only trace..critical name a message; `off` and values outside the enumeration never pass.
bool isMessageLevel(Level level) {
    return level >= Level::trace && level < Level::off;
}

// A logger whose filtered entry point skips spdlog's own level check: the facade's thresholds have
// already decided, and a file threshold may admit messages below the global level.
class FacadeLogger final : public spdlog::logger {
public:
    using spdlog::logger::logger;

    void emitUnchecked(Level level, std::string_view text) {
        const spdlog::details::log_msg message(name(), toSpdlog(level), spdlog::string_view_t(text.data(), text.size()));
        // sink_it_ hands the message to the sinks without spdlog's should_log test, so the spdlog
        // level kept in step with the global level cannot drop a message that a file threshold
        // admitted; a logger built with no sinks writes nothing.
        sink_it_(message);
    }
};

class ElapsedSecondsFlag final : public spdlog::custom_flag_formatter {
public:
    // The reference points into the State, which is never destroyed, so it stays valid for as long
    // as any formatter can run.
    explicit ElapsedSecondsFlag(const std::atomic<std::int64_t>& start_ns) : start_ns_(start_ns) {}

    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        // The start is read each time a line is formatted, so a later initialize_timer applies to
        // existing loggers; for example, a start of 1000000000 ns and a now of 3500000000 ns print
        // "2.500".
        const double seconds = static_cast<double>(steadyNowNs() - start_ns_.load(std::memory_order_relaxed)) * 1e-9;
        fmt::format_to(std::back_inserter(dest), "{:.3f}", seconds);
    }

    std::unique_ptr<custom_flag_formatter> clone() const override {
        // The clone refers to the same atomic, so every copy of the formatter follows later timer
        // resets.
        return std::make_unique<ElapsedSecondsFlag>(start_ns_);
    }

private:
    const std::atomic<std::int64_t>& start_ns_;
};

struct Thresholds {
    // std::less<> allows find with a string_view, so a lookup builds no std::string.
    std::map<std::string, Level, std::less<>> files;
    std::map<std::string, Level, std::less<>> packages;

    bool empty() const { return files.empty() && packages.empty(); }
};

struct State {
    std::atomic<Level> global_level{kDefaultGlobalLevel};
    // Lets is_enabled_for skip the lock in the common case of no file or package thresholds.
    std::atomic<bool> has_path_thresholds{false};
    // Guards both maps. Readers take it shared in thresholdFor, and writers take it exclusively in
    // changeThresholds.
    std::shared_mutex thresholds_mutex;
    Thresholds thresholds;

    std::atomic<std::int64_t> timer_start_ns{steadyNowNs()};

    // Guards the logger pointer and keeps the global level and the logger's spdlog level changing
    // together.
    std::mutex logger_mutex;
    std::shared_ptr<FacadeLogger> logger;
};

std::shared_ptr<FacadeLogger> makeStderrLogger(const State& state) {
    auto logger = std::make_shared<FacadeLogger>(kLoggerName, std::make_shared<spdlog::sinks::stderr_sink_mt>());
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<ElapsedSecondsFlag>(kElapsedFlag, state.timer_start_ns).set_pattern(kLinePattern);
    logger->set_formatter(std::move(formatter));
    return logger;
}

std::shared_ptr<FacadeLogger> makeDroppingLogger() {
    auto logger = std::make_shared<FacadeLogger>(kLoggerName);
    logger->set_level(spdlog::level::off);
    return logger;
}

// Never destroyed: log calls arrive from exit handlers and from threads that outlive static destruction.
State& state() {
    // The function-local static is initialized once, even when the first calls race across
    // threads.
    static State* const instance = [] {
        auto* created = new State();
        created->logger = makeStderrLogger(*created);
        // The first logger starts at the default global level, so callers of core() see a matching
        // spdlog level.
        created->logger->set_level(toSpdlog(created->global_level.load()));
        return created;
    }();
    return *instance;
}

// Copying the shared_ptr under the lock keeps the logger alive through the call, even if init or
// shutdown swaps it meanwhile.
std::shared_ptr<FacadeLogger> currentLogger() {
    State& s = state();
    std::lock_guard lock(s.logger_mutex);
    return s.logger;
}

std::shared_ptr<FacadeLogger> replaceLogger(std::shared_ptr<FacadeLogger> next) {
    State& s = state();
    std::lock_guard lock(s.logger_mutex);
    // The old logger is returned so that the caller can flush it after the lock is released.
    return std::exchange(s.logger, std::move(next));
}

// Only '/' separates directories, so "src/net/io.cpp" gives "io.cpp".
std::string_view basenameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view withoutExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // The last dot ends the name, so "a.b.cpp" gives "a.b"; a leading dot, as in ".cfg", keeps the
    // whole name.
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

const Level* fileThreshold(const Thresholds& thresholds, std::string_view path) {
    const std::string_view basename = basenameOf(path);
    // The full basename is tried first, so a threshold for "io.cpp" wins over one for "io".
    for (const std::string_view name : {basename, withoutExtension(basename)}) {
        if (const auto found = thresholds.files.find(name); found != thresholds.files.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

// The longest matching substring is the most specific; std::map order breaks ties.
const Level* packageThreshold(const Thresholds& thresholds, std::string_view path) {
    const Level* best = nullptr;
    std::size_t best_length = 0;
    for (const auto& [package, level] : thresholds.packages) {
        // A package matches anywhere in the path. For "src/net/http/x.cpp", both "net" and
        // "net/http" match, and "net/http" wins; of two equal lengths, the first in map order
        // stays, because only a strictly longer match replaces it.
        if (path.find(package) != std::string_view::npos && (best == nullptr || package.size() > best_length)) {
            best = &level;
            best_length = package.size();
        }
    }
    return best;
}

// Precedence is file, then package, then the global level.
Level thresholdFor(State& s, std::string_view path) {
    std::shared_lock lock(s.thresholds_mutex);
    if (const Level* level = fileThreshold(s.thresholds, path)) {
        return *level;
    }
    if (const Level* level = packageThreshold(s.thresholds, path)) {
        return *level;
    }
    return s.global_level.load(std::memory_order_relaxed);
}

template <class Change>
void changeThresholds(Change&& change) {
    State& s = state();
    std::unique_lock lock(s.thresholds_mutex);
    change(s.thresholds);
    // The flag is stored while the exclusive lock is still held, and the release store pairs with
    // the acquire load in is_enabled_for.
    s.has_path_thresholds.store(!s.thresholds.empty(), std::memory_order_release);
}

const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

void init() {
    State& s = state();
    // The logger is built before the lock is taken, so building it does not block other log calls.
    auto next = makeStderrLogger(s);
    // The level is read under the lock that set_global_level holds, so a level set while the new
    // logger was being built is not lost.
    std::lock_guard lock(s.logger_mutex);
    next->set_level(toSpdlog(s.global_level.load()));
    // The lock guard is destroyed before `next`, so the previous logger is released outside the
    // lock.
    s.logger.swap(next);
}

void shutdown() {
    // The old logger is flushed so that buffered output reaches stderr; later messages go to a
    // logger without sinks.
    replaceLogger(makeDroppingLogger())->flush();
}

void initialize_timer() {
    state().timer_start_ns.store(steadyNowNs(), std::memory_order_relaxed);
}

// A caller that keeps the returned pointer keeps the logger of that moment, even after a later
// init or shutdown.
std::shared_ptr<spdlog::logger> core() {
    return currentLogger();
}

void set_global_level(Level level) {
    State& s = state();
    std::lock_guard lock(s.logger_mutex);
    // Both levels change under logger_mutex, so init never pairs a new logger with a stale level.
    s.global_level.store(level);
    s.logger->set_level(toSpdlog(level));
}

void set_file_level(const std::string& filename, Level level) {
    // A name that is already present has its level replaced.
    changeThresholds([&](Thresholds& t) { t.files.insert_or_assign(filename, level); });
}

void clear_file_level(const std::string& filename) {
    // Erasing a name that was never set does nothing.
    changeThresholds([&](Thresholds& t) { t.files.erase(filename); });
}

void set_package_level(const std::string& package, Level level) {
    changeThresholds([&](Thresholds& t) { t.packages.insert_or_assign(package, level); });
}

void clear_package_level(const std::string& package) {
    changeThresholds([&](Thresholds& t) { t.packages.erase(package); });
}

void clear_filters() {
    // Thresholds are cleared first and the global level is then reset to info, so no path filter
    // survives a clear.
    changeThresholds([](Thresholds& t) { t = Thresholds{}; });
    set_global_level(kDefaultGlobalLevel);
}

bool is_enabled_for(Level level, const char* path) {
    if (!isMessageLevel(level)) {
        return false;
    }
    State& s = state();
    if (!s.has_path_thresholds.load(std::memory_order_acquire)) {
        // A null path is never touched on this path.
        return level >= s.global_level.load(std::memory_order_relaxed);
    }
    // A null path is read as an empty string.
    return level >= thresholdFor(s, orEmpty(path));
}

void log(Level level, const char* path, std::string_view message) {
    if (!isMessageLevel(level)) {
        return;
    }
    // The message is formatted and emitted whatever the level thresholds say.
    currentLogger()->emitUnchecked(level, fmt::format("[{}] {}", orEmpty(path), message));
}

}  // namespace logging
