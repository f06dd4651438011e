#pragma once
// One shown download as the list draws it: the fourteen cell texts in column order, its notes and marks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/list/list_view.hpp"

namespace kzo::ui {

// The row's status symbol.
enum class StatusIconKind : std::uint8_t {
    Complete = 0,
    Downloading = 1,
    Stopped = 2,
    Waiting = 3,
    Error = 4,  // or damaged
    Seeding = 5,
    Checking = 6,  // moving, extracting, testing, merging, verifying
};

struct ListRow {
    bool show_progress = false;  // a done fraction is known and below 1
    double progress = 0;         // at most 1, held at 0.999 until complete
    std::string file_extension;  // lower case
    std::array<std::string, app::kColumns> cells;
    std::optional<std::string> status_detail;
    std::optional<std::string> limiter_note;
    std::optional<std::string> private_note;
    std::string status_key;  // English, never translated: "Waiting", "Downloading", ...
    bool checksum_warning = false;
    bool in_queue = false;
    StatusIconKind status_icon = StatusIconKind::Waiting;
};

}  // namespace kzo::ui
