/*
 * Lets a test stand in for the desktop by filling members of `on`, which each override looks up
 * anew at every call, so a function may be set or swapped after the port is installed. A filled
 * member takes the call over completely and the base class does not run. The sound calls are the
 * exception when empty: one drops the file, the other falls back to the single-file call.
 */
#pragma once
// The desktop port with the calls a test sets: a call left empty does what the port's default does; a set
// open or show counts as done.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ports/desktop_port.hpp"

namespace kzo::app::testing {

class FakeDesktopPort final : public DesktopPort {
  public:
    using Path = std::filesystem::path;
    struct Calls {
        // An optional rather than a plain bool, so a test can force false and still be told apart
        // from one that set nothing.
        std::optional<bool> test_run;
        std::function<void(const Path& file, bool dragged_away)> open_file;
        std::function<void(const Path& file)> show_in_folder;
        std::function<std::expected<void, HandOffFailure>(const Path& file)> copy_file;
        std::function<std::expected<void, HandOffFailure>(const Path& file)> share_file;
        std::function<void(const Path& file)> play_sound;
        // Empty: each file goes to `play_sound`.
        std::function<void(const std::vector<Path>& files)> play_sounds;
    };
    Calls on;

    bool test_run() override { return on.test_run ? *on.test_run : DesktopPort::test_run(); }
    bool open_file(const Path& file, bool dragged_away) override {
        // The test's function returns void and cannot report failure, so the true below is fixed;
        // a refused open can only come from the base class.
        if (!on.open_file) return DesktopPort::open_file(file, dragged_away);
        on.open_file(file, dragged_away);
        return true;
    }
    bool show_in_folder(const Path& file) override {
        if (!on.show_in_folder) return DesktopPort::show_in_folder(file);
        on.show_in_folder(file);
        return true;
    }
    std::expected<void, HandOffFailure> copy_file(const Path& file) override {
        return on.copy_file ? on.copy_file(file) : DesktopPort::copy_file(file);
    }
    std::expected<void, HandOffFailure> share_file(const Path& file) override {
        return on.share_file ? on.share_file(file) : DesktopPort::share_file(file);
    }
    void play_sound(const Path& file) override {
        if (on.play_sound) on.play_sound(file);
    }
    void play_sounds(const std::vector<Path>& files) override {
        if (on.play_sounds) return on.play_sounds(files);
        // Goes through this class's own override, so a test that sets just `play_sound` sees the
        // files one by one in list order; an empty list gives no call.
        for (const Path& file : files) play_sound(file);
    }
};

}  // namespace kzo::app::testing
