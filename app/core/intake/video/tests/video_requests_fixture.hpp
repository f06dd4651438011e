/*
 * SetUp builds the core over an empty store and points the start of a video helper at a callback
 * that only notes the download's id, so a test can check what was started without a real run. A
 * test places earlier downloads with existing, sends a request through take, then compares the
 * outcome, the items and started.
 */
#pragma once
// An application object with a videos folder for the tests of video requests, and what its helper runs were
// asked to start.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/video/video_requests.hpp"
#include "app/core/tests/core_fixture.hpp"

namespace kzo::app {

class VideoRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        core = f.build(testing::empty_store());
        folder = f.dir.path() / "Videos";
        std::filesystem::create_directories(folder);
        testing::fake_helpers(core->ports).on.start_video = [this](std::uint64_t id, bool) {
            started.push_back(id);
        };
    }
    VideoDownloadRequest request(std::string address, std::filesystem::path path) {
        VideoDownloadRequest r;
        // The address must be a valid URL, because the parse result is dereferenced unchecked.
        r.address = *net::Url::parse(address);
        r.selector = "b";
        r.path = std::move(path);
        r.request.page_url = "https://videos.example/watch?v=1";
        r.duration = 300;
        return r;
    }
    std::uint64_t existing(std::string address, model::DownloadStatus status,
                           const std::filesystem::path& dest) {
        NewDownload d;
        d.url = std::move(address);
        d.dest = dest;
        const std::uint64_t id =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
        const model::Item* item = core->find_item(id);
        // The status is written straight into the item, so a test can have a download in the given
        // state without running it there.
        core->edit(item->id, [&](model::Item& held) {
            held.status = status;
            held.page = "https://videos.example/watch?v=1";
            held.video = model::VideoSpec{};
            held.video->selector = "b";
            held.video->duration = 300;
        });
        return id;
    }
    void set_duplicate_action(std::uint8_t action) {
        // The settings are shared as const, so a change copies them and swaps the pointer; a
        // holder of the old pointer keeps the old values.
        model::Settings s = *core->settings;
        s.duplicate_action = action;
        core->settings = std::make_shared<const model::Settings>(s);
    }
    VideoTaken take(VideoDownloadRequest r) {
        return take_video_request(core->intake_context().links(), std::move(r), true);
    }

    // Declared before core, so it is destroyed after the core it built.
    testing::CoreFixture f;
    std::unique_ptr<AppCore> core;
    std::filesystem::path folder;
    std::vector<std::uint64_t> started;
};

}  // namespace kzo::app
