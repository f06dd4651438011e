#pragma once
// Which log events become lines: the KZO_LOG directives, or the built-in default.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/log.hpp"

namespace kzo::crash {

class LogFilter {
  public:
    struct Directive {
        std::string target;               // empty: a bare level, for every target
        std::optional<log::Level> level;  // none: "off"
    };

    // The directives of a KZO_LOG value; none when any directive does not parse.
    static std::optional<LogFilter> parse(std::string_view text);
    // warn for everything, error for the dump libraries, info for our own targets.
    static LogFilter default_filter();
    // KZO_LOG when it is set and parses, else the default.
    static LogFilter from_environment();

    // The directive with the longest matching target decides; a bare level is the shortest. No match: no
    // line.
    bool passes(log::Level level, std::string_view target) const;

    const std::vector<Directive>& directives() const { return directives_; }

  private:
    std::vector<Directive> directives_;
};

}  // namespace kzo::crash
