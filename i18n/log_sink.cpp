/*
 * Routes each diagnostic record to one process-wide sink, or to a built-in default while the slot
 * is empty. Threads share the slot through one mutex, and a shared pointer keeps a sink alive for
 * a call that began before it was replaced. `set_log_sink` swaps the slot, and `send_notes_to_log`
 * installs its own sink through it.
 */
#include "i18n/log_sink.hpp"

#include "platform/runtime/log.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kzo::i18n {

namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const LogSink>& sink_slot() {
    static std::shared_ptr<const LogSink> slot;
    return slot;
}

kzo::log::Level to_log_level(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return kzo::log::Level::Error;
        case LogLevel::Warning:
            return kzo::log::Level::Warn;
        case LogLevel::Info:
            return kzo::log::Level::Info;
        case LogLevel::Debug:
            return kzo::log::Level::Debug;
        case LogLevel::Trace:
            return kzo::log::Level::Trace;
    }
    return kzo::log::Level::Warn;
}

// Console lines go to standard error as they are; records go to the program's log.
void default_sink(const LogRecord& record) {
    if (!record.target.empty()) {
        kzo::log::write(to_log_level(record.level), record.target, record.message);
        return;
    }
    // Text and newline go out in one write, so that another thread's line cannot land between
    // them.
    std::string line(record.message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

LogSink set_log_sink(LogSink sink) {
    std::shared_ptr<const LogSink> next;
    // An empty sink is stored as a null pointer, which `emit_log` reads as the default.
    if (sink) next = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard lock(sink_mutex());
    std::shared_ptr<const LogSink> previous = std::exchange(sink_slot(), std::move(next));
    return previous ? *previous : LogSink{};
}

LogSink send_notes_to_log() {
    return set_log_sink([](const LogRecord& r) {
        kzo::log::write(to_log_level(r.level), r.target.empty() ? std::string_view("translations") : r.target,
                        r.message);
    });
}

void emit_log(LogLevel level, std::string_view target, std::string_view message) {
    std::shared_ptr<const LogSink> sink;
    {
        // The lock covers just the pointer copy: a sink that itself logs or replaces the sink
        // would deadlock if it were called under it.
        std::lock_guard lock(sink_mutex());
        sink = sink_slot();
    }
    LogRecord record{level, target, message};
    if (sink) {
        (*sink)(record);
    } else {
        default_sink(record);
    }
}

}  // namespace kzo::i18n
