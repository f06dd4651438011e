#pragma once
// The Download panels window's records: what an export or an import of its sites' file came to, and what the
// window holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/files/io_error.hpp"

namespace kzo::app {

// What an export or an import of the sites' file came to, kept as it was and worded as the window draws it:
// the sites saved or added, the file's first byte that is no UTF-8, or the system's refusal to write or read.
struct SitesSaved {
    std::size_t count = 0;
    bool operator==(const SitesSaved&) const = default;
};
struct SitesAdded {
    std::size_t count = 0;
    bool operator==(const SitesAdded&) const = default;
};
struct InvalidUtf8 {
    std::size_t index = 0;
    bool operator==(const InvalidUtf8&) const = default;
};
struct SiteFileRefused {
    bool writing = false;  // the export's write; else the import's read
    platform::IoError error;
    bool operator==(const SiteFileRefused&) const = default;
};
using SiteFileOutcome = std::variant<SitesSaved, SitesAdded, InvalidUtf8, SiteFileRefused>;

struct PanelsRequest {
    std::string sites;
    std::string entry;                       // the text typed for a new site
    std::optional<SiteFileOutcome> message;  // the last export's or import's outcome; never stored
    std::uint16_t scale = 100;
    bool on = true;
    std::uint8_t style = 0;  // 0 the usual buttons, 1 full, 2 compact
    bool operator==(const PanelsRequest&) const = default;
};

}  // namespace kzo::app
