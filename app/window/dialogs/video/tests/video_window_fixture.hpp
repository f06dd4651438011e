#pragma once
// The video page window's tests' fixture: the window over the fake door, a looked-up talk with its formats,
// a stand-in yt-dlp, and what the window shows and draws.

#include "app/window/dialogs/video/video_window.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/geo.hpp"
#include "app/core/view/video.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "app/window/frames/help_pages.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::video_window_testing {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

inline constexpr std::string_view kPage = "https://video.example.org/talk";

// yt-dlp's refusal of the page, in its own words.
inline tools::ProcError unsupported() {
    return {tools::ProcErrorKind::Adapter, "yt-dlp",
            "ERROR: Unsupported URL: https://video.example.org/talk"};
}

inline tools::Format format(std::string id, std::optional<std::uint32_t> height, std::string ext, bool video,
                            bool audio) {
    tools::Format f;
    f.id = std::move(id);
    f.ext = std::move(ext);
    f.height = height;
    f.video = video;
    f.audio = audio;
    if (video) f.vcodec = "avc1";
    if (audio) f.acodec = "mp4a";
    f.size = 50'000'000;
    f.approx = false;
    return f;
}

inline tools::VideoInfo talk() {
    tools::VideoInfo info;
    info.title = "A talk on \u200Fbidi\u202E titles";
    info.duration = 600;
    info.formats = {format("18", 360, "mp4", true, true), format("137", 1080, "mp4", true, false),
                    format("140", std::nullopt, "m4a", false, true),
                    format("251", std::nullopt, "webm", false, true)};
    info.subtitles = {{"de", "German"}, {"fr", "French"}};
    return info;
}

struct Window {
    kzo::testing::TempDir downloads{"video-window"};
    FakeWindowModel door;
    WindowsState state;
    Window() { door.download_folder = downloads.path(); }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { video_window_step(door, state, root); };
    }
    void open(Harness& h, std::optional<std::string> address = std::nullopt) {
        if (address) {
            ipc::IpcRequest request;
            request.video_page = *address;
            door.video_page_requests.push_back(request);
            state.waiting.push_back({app::WindowKind::Video});
        } else {
            state.waiting.push_back({app::WindowKind::VideoPage});
        }
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        settle(h);
    }
    void settle(Harness& h) { h.run_until_idle(frame()); }
    // After the record was changed behind the window's back: drawn again.
    void redraw(Harness& h) {
        h.run(frame(), 2);
        settle(h);
    }
    // A yt-dlp that is not there: a playlist's listing cannot start, so nothing leaves the machine.
    void no_listing() { door.video_helpers.ytdlp = downloads.path() / "no-yt-dlp"; }
    void answer(Harness& h, app::DialogLookupOutcome outcome) {
        ASSERT_FALSE(door.video_lookups.empty());
        door.video_lookups.back().slot->put(std::move(outcome));
        h.run(frame(), 2);
        settle(h);
    }
    static ViewportId vp() { return dialog_window_id(kVideoPageId); }
    static bool is_open(const Harness& h) {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, vp()) != open.end();
    }
};

// The window opened without ffmpeg, whose install asked for there failed for `reason`.
inline void failed_ffmpeg_install(Harness& h, Window& w, std::string_view reason) {
    w.door.video_helpers.ffmpeg.reset();
    w.open(h);
    h.click_node("button:Install ffmpeg");
    w.settle(h);
    ASSERT_EQ(w.door.video_install_slots.size(), 1u);
    w.door.video_install_slots[0].second->put(
        std::unexpected(app::InstallFailure{tools::InstallError::http(std::string(reason)), "ffmpeg", {}}));
    w.redraw(h);
}

// The window's yt-dlp: a script that answers its version and does `listing` for anything else.
inline void fake_ytdlp(Window& w, const std::string& listing) {
    const std::filesystem::path ytdlp = w.downloads.path() / "bin" / "yt-dlp";
    std::filesystem::create_directories(ytdlp.parent_path());
    ASSERT_TRUE(platform::write_text_file(
        ytdlp,
        "#!/bin/sh\n"
        "for a in \"$@\"; do [ \"$a\" = --version ] && { echo 2023.03.04; exit 0; }; done\n" +
            listing));
    ::chmod(ytdlp.c_str(), 0755);
    w.door.video_helpers.ytdlp = ytdlp;
}

inline bool shows(Harness& h, std::string_view text) {
    const std::string dump = h.access_dump(Window::vp());
    if (std::getenv("KZO_VIDEO_DUMP")) std::fprintf(stderr, "%s\n", dump.c_str());
    return dump.find(text) != std::string::npos;
}

// The text is drawn in the window, whether or not it is in the accessibility tree.
inline bool draws(Harness& h, std::string_view text) {
    return h.shape_dump(Window::vp()).find(text) != std::string::npos;
}

// What the window says in English reads German once the interface speaks German, and English again after.
inline void follows_language(Harness& h, Window& w, const std::string& english, const std::string& german,
                             bool (*says)(Harness&, std::string_view)) {
    EXPECT_TRUE(says(h, english)) << h.access_dump(Window::vp());
    {
        LanguageScope in_german("de");
        w.redraw(h);
        EXPECT_TRUE(says(h, german)) << h.access_dump(Window::vp());
        EXPECT_FALSE(says(h, english));
    }
    w.redraw(h);
    EXPECT_TRUE(says(h, english)) << h.access_dump(Window::vp());
}

// The talk looked up with only a part asked for, its To before its From; the page, or none when it did not
// open.
inline app::VideoPage* talk_with_part_backwards(Harness& h, Window& w) {
    w.open(h, std::string(kPage));
    w.answer(h, talk());
    app::VideoPage* page = open_video_page(h.ctx());
    if (page == nullptr) return nullptr;
    page->only_part = true;
    page->from_text = "2:00";
    page->to_text = "1:00";
    w.redraw(h);
    return page;
}

}  // namespace kzo::window::video_window_testing
