#include "platform/runtime/log.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace kzo::log {

namespace {

// Both are never destroyed: detached threads (the default-browser look-up among them) may still log while
// the process exits and runs the static destructors.
std::shared_mutex& sink_mutex() {
    static auto* m = new std::shared_mutex;
    return *m;
}
Sink& current_sink() {
    static auto* sink = new Sink;
    return *sink;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "INFO";
}

void set_sink(Sink sink) {
    std::unique_lock lock(sink_mutex());
    current_sink() = std::move(sink);
}

void write(Level level, std::string_view target, std::string_view message) {
    std::shared_lock lock(sink_mutex());
    if (current_sink()) {
        current_sink()(level, target, message);
        return;
    }
    std::fprintf(stderr, "%.*s %.*s: %.*s\n", static_cast<int>(level_name(level).size()),
                 level_name(level).data(), static_cast<int>(target.size()), target.data(),
                 static_cast<int>(message.size()), message.data());
}

struct Capture::State {
    mutable std::mutex mutex;
    std::vector<Record> records;
    Sink previous;
};

Capture::Capture() : state_(new State) {
    std::unique_lock lock(sink_mutex());
    state_->previous = current_sink();
    current_sink() = [s = state_](Level level, std::string_view target, std::string_view message) {
        std::lock_guard g(s->mutex);
        s->records.push_back({level, std::string(target), std::string(message)});
    };
}

Capture::~Capture() {
    {
        std::unique_lock lock(sink_mutex());
        current_sink() = std::move(state_->previous);
    }
    delete state_;
}

std::vector<Capture::Record> Capture::records() const {
    std::lock_guard g(state_->mutex);
    return state_->records;
}

std::string Capture::text() const {
    std::string out;
    for (const auto& r : records()) out += r.message + "\n";
    return out;
}

}  // namespace kzo::log
