#include "platform/runtime/log.hpp"

#include "platform/runtime/log_hold.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace kzo::log {

namespace {

// Both are never destroyed: threads joined by process-wide owners as the statics go (and a worker past its
// wait at exit, named in the log) may still log.
std::shared_mutex& sink_mutex() {
    static auto* m = new std::shared_mutex;
    return *m;
}
Sink& current_sink() {
    // Process-wide: the log sink (see above).
    static auto* sink = new Sink;
    return *sink;
}

// The records said while they are held for the coming sink.
struct Held {
    std::mutex mutex;
    bool on = false;
    std::vector<Capture::Record> records;
    std::size_t lost = 0;
};
Held& held() {
    // Process-wide with the sink: what was said before it came (never destroyed, as above).
    static auto* h = new Held;
    return *h;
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
    std::vector<Capture::Record> kept;
    std::size_t lost = 0;
    {
        std::unique_lock lock(sink_mutex());
        current_sink() = std::move(sink);
        Held& h = held();
        std::lock_guard g(h.mutex);
        if (!h.on) return;
        h.on = false;
        kept = std::exchange(h.records, {});
        lost = std::exchange(h.lost, 0);
    }
    // Outside the lock: a sink may log itself.
    for (const Capture::Record& record : kept) write(record.level, record.target, record.message);
    if (lost > 0)
        write(Level::Warn, "kzo_platform::log",
              std::to_string(lost) + " records said before the log opened were not kept");
}

void hold_until_sink() {
    std::unique_lock lock(sink_mutex());
    {
        std::lock_guard g(held().mutex);
        held().on = true;
    }
    current_sink() = [](Level level, std::string_view target, std::string_view message) {
        Held& h = held();
        std::lock_guard g(h.mutex);
        if (h.records.size() < kMostHeldRecords)
            h.records.push_back({level, std::string(target), std::string(message)});
        else
            ++h.lost;
    };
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
