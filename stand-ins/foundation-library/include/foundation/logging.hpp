#pragma once

// Process-wide logging facade over spdlog.
//
// Every native log site asks before it formats:
//   1. is_enabled_for(level, path)   -- path is the emitting source file's key, e.g.
//                                       "modules/libkelm-hal/src/Motor" (repository-relative, no extension)
//   2. format the text                -- only for messages that pass
//   3. log(level, path, text)
// logf() and logf_file() bundle the three steps; KELM_LOG() supplies the key of the file it is written in.
//
// Thresholds decide in this order: a file threshold for the path's basename, then a package threshold
// for a substring of the path, then the global level (initially info).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>
#include <spdlog/fwd.h>

namespace logging {

enum class Level : int { trace, debug, info, warn, error, critical, off };

/// Installs the standard-error logger with the facade's line layout; also re-enables logging after shutdown().
void init();
/// Flushes and swaps in a logger that drops everything; no later call reaches the torn-down sinks.
void shutdown();
/// Restarts the clock whose elapsed seconds prefix every line.
void initialize_timer();

/// The process-wide logger. Never null: valid before init(), after shutdown() and during process exit.
std::shared_ptr<spdlog::logger> core();

/// Sets the threshold of paths without a file or package threshold, and the logger's own level.
void set_global_level(Level level);
/// Threshold for every path whose basename is `filename` (directories stripped).
void set_file_level(const std::string& filename, Level level);
void clear_file_level(const std::string& filename);
/// Threshold for every path that contains `package`; among several matches the longest substring wins.
void set_package_level(const std::string& package, Level level);
void clear_package_level(const std::string& package);
/// Removes all file and package thresholds and puts the global level back to info.
void clear_filters();

/// Whether a message of `level` from source `path` passes the thresholds. Cheap when no file or
/// package thresholds exist.
bool is_enabled_for(Level level, const char* path);
/// Emits one line with `path` shown beside `message`. Call only after is_enabled_for() said yes.
void log(Level level, const char* path, std::string_view message);

/// Ask, format, log: nothing is formatted when the message is filtered out.
template <class... A>
void logf(Level level, const char* path, fmt::format_string<A...> format, A&&... args) {
    if (!is_enabled_for(level, path)) {
        return;
    }
    log(level, path, fmt::format(format, std::forward<A>(args)...));
}

/// Like logf(), but filters by `filter_path` and shows `log_path`; the format is checked at run time.
template <class A>
void logf_file(Level level, const char* filter_path, const char* log_path, std::string_view format, A&& arg) {
    if (!is_enabled_for(level, filter_path)) {
        return;
    }
    log(level, log_path, fmt::format(fmt::runtime(format), std::forward<A>(arg)));
}

namespace detail {

/// A source path with its extension cut off, computed at compile time from __FILE__.
template <std::size_t N>
struct SourceKey {
    char text[N]{};

    consteval explicit SourceKey(const char (&path)[N]) {
        std::size_t end = N - 1;
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (path[i] == '/') {
                end = N - 1;
            } else if (path[i] == '.') {
                end = i;
            }
        }
        for (std::size_t i = 0; i < end; ++i) {
            text[i] = path[i];
        }
    }
};

}  // namespace detail

}  // namespace logging

/// Logs under the key of the source file this line is written in, e.g.
/// KELM_LOG(logging::Level::warn, "Motor port {} is already in use!", port);
#define KELM_LOG(level, ...)                                                              \
    do {                                                                                  \
        static constexpr ::logging::detail::SourceKey kelm_log_source_key_{__FILE__};     \
        ::logging::logf((level), kelm_log_source_key_.text, __VA_ARGS__);                 \
    } while (false)
