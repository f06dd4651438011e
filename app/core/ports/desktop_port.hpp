#pragma once
// The desktop's side as the core and the browser panel call on it: files opened, shown in their folder,
// copied or shared, and sounds played. Each runs its slow part beside the owning thread. The defaults are a
// program without a desktop (the headless server): nothing is opened.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/hand_off_failure.hpp"

namespace kzo::app {

// The picture of a file type for the browser panel (a data address) by its key ("_" for a file without
// extension, else the extension) at a side of `px` pixels; none while it is being made.
using BrowserIcons = std::function<std::optional<std::string>(std::string_view key, std::uint32_t px)>;

// Watches for the window the program that opens a file shows: called with the file's name before the open,
// it returns what brings that window to the front once the desktop took the open. Empty: nothing follows.
using WindowFollow = std::function<std::function<void()>(const std::string& name)>;

class DesktopPort {
  public:
    virtual ~DesktopPort() = default;

    // A test run opens nothing: open and folder only log the path. Default: KZO_TEST_ACTIVE is in the
    // environment.
    virtual bool test_run();
    // False: no desktop to do it.
    virtual bool open_file(const std::filesystem::path& /*file*/, bool /*dragged_away*/) { return false; }
    // The same, and the program's new window brought to the front (an open the browser asked for).
    virtual bool open_file_and_follow(const std::filesystem::path& file, bool dragged_away) {
        return open_file(file, dragged_away);
    }
    virtual bool show_in_folder(const std::filesystem::path& /*file*/) { return false; }
    // Default: Kind::NoDesktop. The failure is only logged.
    virtual std::expected<void, HandOffFailure> copy_file(const std::filesystem::path& file);
    virtual std::expected<void, HandOffFailure> share_file(const std::filesystem::path& file);
    // Plays the sound file of an event.
    virtual void play_sound(const std::filesystem::path& /*file*/) {}
    // The sounds of events of one moment, one after the other in this order, none cut off by the next.
    virtual void play_sounds(const std::vector<std::filesystem::path>& /*files*/) {}
    // Empty: no icon service, and the panel's rows carry no icon key.
    virtual BrowserIcons browser_icons() { return {}; }
};

}  // namespace kzo::app
