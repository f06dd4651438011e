#pragma once
// The one small logging API every component calls. The program installs the real writer at start; until
// then (and in tests) records go to standard error. Messages are English and never carry a secret.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::log {

enum class Level { Error, Warn, Info, Debug, Trace };

// The name of a level as log lines write it ("ERROR", "WARN", "INFO", "DEBUG", "TRACE").
std::string_view level_name(Level level);

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

// Replaces the sink for the whole process; an empty function restores standard error.
void set_sink(Sink sink);

// One record under a target such as "kzo_app::secrets".
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
    write(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
    write(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
    write(Level::Info, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
    write(Level::Debug, target, message);
}

// For tests: collects every record written while it lives, then puts the previous sink back.
class Capture {
  public:
    struct Record {
        Level level;
        std::string target;
        std::string message;
    };
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::vector<Record> records() const;
    // Every message, one per line, in order.
    std::string text() const;

  private:
    struct State;
    State* state_;
};

}  // namespace kzo::log
