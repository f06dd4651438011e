#pragma once
// Where the localisation library's diagnostics go: a sink the program (or a test) can replace. By default
// the lines meant for standard error go there as they are, and log records go to kzo::log.

#include <functional>
#include <string_view>

namespace kzo::i18n {

enum class LogLevel { Error, Warning, Info, Debug, Trace };

// Target of the catalogue-row warnings.
inline constexpr std::string_view kCatalogueLogTarget = "plimb_i18n";

struct LogRecord {
    LogLevel level = LogLevel::Warning;
    // Empty for the lines that belong on standard error as they are ("translations: ..."); otherwise a
    // log target such as kCatalogueLogTarget.
    std::string_view target;
    std::string_view message;
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink for the whole process; an empty sink restores the default. Returns the previous sink
// (empty when it was the default).
LogSink set_log_sink(LogSink sink);

// Sends every record to the program log instead, the lines meant for standard error under the target
// "translations" (each at its own level), for programs whose standard error is not
// for diagnostics. Returns the previous sink.
LogSink send_notes_to_log();

// Hands one record to the current sink. Safe on any thread; the sink is called outside the library's lock.
void emit_log(LogLevel level, std::string_view target, std::string_view message);

// A line for standard error: a record with an empty target.
inline void emit_stderr_line(std::string_view message) {
    emit_log(LogLevel::Warning, {}, message);
}

}  // namespace kzo::i18n
