#pragma once
// A video download the browser panel or the video window asks for, as it waits in the intake and enters the
// list (video_requests takes it).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/net/addresses/url.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"
#include "tools/runs/video/first_lookup.hpp"

namespace kzo::app {

struct VideoDownloadRequest {
    ipc::IpcRequest request;  // the browser's request it came with
    net::Url address;
    std::string selector;
    std::filesystem::path path;  // folder and file name; an empty folder is the default download folder
    model::Subs subs;
    std::optional<std::uint32_t> duration;
    std::optional<model::VideoCut> part;
    model::CategoryKind category{model::Category::Video, 0};
    bool start_now = true;
    bool named = false;  // the user chose the file name: it is kept exactly
    // What a look-up read of the video, for a start at once within 600 s of it.
    std::optional<tools::FirstLookup> first_lookup;
};

}  // namespace kzo::app
