#pragma once
// The desktop's file choosers, asked for from a thread that may block until the user answers. Each request
// tries, in order: the desktop portal's FileChooser (platform/desktop/portal.hpp); else zenity, started with
// an argument vector; else it answers closed without a choice and logs one warning. The choosers have no
// parent window: each is a window of its own.
//
// Test hook: with KZO_OFFSCREEN=1, KZO_TEST_FILE_CHOOSER names a program run in zenity's place (with
// zenity's arguments), and no portal is asked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/process.hpp"

namespace kzo::platform {

enum class ChooserKind : std::uint8_t { Open, Save, Folder };

struct ChooserFilter {
    std::string name;
    std::vector<std::string> globs;  // "*.txt", "*"
};

struct ChooserRequest {
    ChooserKind kind = ChooserKind::Open;
    std::string title;                            // empty: the chooser's own
    std::optional<std::filesystem::path> folder;  // where it starts
    std::string name;                             // the suggested file name (Save)
    std::vector<ChooserFilter> filters;           // in order; the first is chosen at the start
    bool multiple = false;                        // Open only
};

enum class ChooserOutcome : std::uint8_t {
    Chosen,
    Cancelled,    // closed without a choice, or the chooser failed
    Unavailable,  // this way of asking is not there (no portal, no program)
};

struct ChooserAnswer {
    ChooserOutcome outcome = ChooserOutcome::Cancelled;
    std::vector<std::filesystem::path> paths;  // Chosen: at least one
};

struct ChooserOptions {
    bool try_portal = true;
    std::string bus_address;  // empty: the session bus of DBUS_SESSION_BUS_ADDRESS
    // The program used as zenity; none: the test hook's, else "zenity" from PATH.
    std::optional<std::string> zenity;
    std::vector<EnvChange> environment;  // for zenity, on top of ours
};

// zenity's arguments for the request.
std::vector<std::string> zenity_arguments(const ChooserRequest& request);
// What zenity's end means: exit 0 with a path per line (the trailing line feed dropped; empty lines are
// not paths, and no path at all is a cancel); any other end is a cancel.
ChooserAnswer zenity_answer(const ProcessResult& result);

// The whole order above; blocks until the chooser closes.
ChooserAnswer run_file_chooser(const ChooserRequest& request, const ChooserOptions& options = {});

}  // namespace kzo::platform
