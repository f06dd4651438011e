/*
 * Drives the dialogs without a real engine: a test opens a window through the door, runs frames
 * that step the windows against it, writes a probe's outcome into that probe's slot, and runs more
 * frames before reading the access dump. The text helpers below pick lines and values out of that
 * dump. The door and the windows' state live in the fixture, so they carry over from frame to
 * frame.
 */
#pragma once
// The Download File Info windows' tests' fixture: the fake door, the windows' frame, a probe's answer.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/geo.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::file_info_testing {

namespace fs = std::filesystem;
using testing::Harness;

struct FileInfoFixture {
    testing::FakeWindowModel door;
    WindowsState windows;

    // Gives .zip names a category, so pack.zip is offered under Compressed and not straight in the
    // download folder.
    FileInfoFixture() { door.categories[".zip"] = {model::Category::Compressed, 0}; }
    std::function<void(Ui&)> frame() {
        // Holds a pointer to the fixture, which must outlive the returned function and stay where
        // it is.
        return [this](Ui& root) {
            file_info_step(door, windows, root);
            // Comes after the step, so retargets asked for during this frame are carried out
            // before the next one.
            door.file_info().carry_out_file_info_retargets();
        };
    }
    static ViewportId window(std::uint32_t n = 1) {
        // The first window has no number: 1 gives "file-info", 2 gives "file-info-2".
        return dialog_window_id(n == 1 ? std::string("file-info") : "file-info-" + std::to_string(n));
    }
    void open(Harness& h, std::uint32_t n, std::string url, ipc::IpcRequest request = {}) {
        door.open_info(n, std::move(url), std::move(request));
        h.run(frame(), 2);
        // Keys sent by a test go to the focused window, so the new one takes the focus before the
        // frames settle.
        h.focus_window(window(n), true);
        h.run_until_idle(frame());
    }
    bool shown(const Harness& h, std::uint32_t n = 1) const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, window(n)) != open.end();
    }
    std::string dump(const Harness& h, std::uint32_t n = 1) const { return h.access_dump(window(n)); }
    // Frames until `done`: the folder checks answer from a thread, late on a loaded machine.
    bool run_until(Harness& h, const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return kzo::testing::eventually(
            [&] {
                // A frame runs before each check, so `done` sees what that frame changed.
                h.run(frame());
                return done();
            },
            limit);
    }
    // The probe's answer: a file of `size` bytes named by the server.
    void answer(std::size_t probe, std::optional<std::uint64_t> size, std::string name = {}) {
        engine::FirstAnswer a;
        // `at` throws when no such probe was started; probes count from 0.
        a.url = door.probes.at(probe).address;
        a.status = 200;
        a.size = size;
        if (!name.empty()) a.hints.disposition_name = name;
        // The outcome is shared through the slot, so it is written only under the slot's mutex.
        std::lock_guard lock(door.probes.at(probe).slot->mutex);
        door.probes.at(probe).slot->outcome = std::move(a);
    }
    void fail(std::size_t probe, app::JobFailure failure) {
        std::lock_guard lock(door.probes.at(probe).slot->mutex);
        door.probes.at(probe).slot->outcome = std::unexpected(std::move(failure));
    }
};

inline void touch(const fs::path& file) {
    // The temporary stream closes at the end of the statement, leaving one byte on disk; an
    // existing file is overwritten.
    std::ofstream(file) << "x";
}

inline bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The access line that starts with `head`, without its indent.
inline std::string line_of(const std::string& dump, std::string_view head) {
    const std::size_t at = dump.find(head);
    if (at == std::string::npos) return {};
    // On a last line without a newline the count is huge and substr stops at the end of the text.
    return dump.substr(at, dump.find('\n', at) - at);
}

inline std::string save_as_value(const std::string& dump) {
    const std::string line = line_of(dump, "text-input \"Save As\"");
    const std::size_t at = line.find("value=\"");
    if (at == std::string::npos) return {};
    // Skips the 7 characters of value=" and reads to the next quote: value="/downloads/get" gives
    // /downloads/get. An empty result means an empty field or no such field.
    return line.substr(at + 7, line.find('"', at + 7) - at - 7);
}

}  // namespace kzo::window::file_info_testing
