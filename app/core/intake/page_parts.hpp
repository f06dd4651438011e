#pragma once
// A page's links that the browser host sent in parts, gathered in the intake until the page is whole
// (page_links gathers them).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/request.hpp"

namespace kzo::app {

struct PartCollection {
    std::string batch;
    std::uint32_t count = 0;
    ipc::IpcRequest request;  // the request that opened it, its links and page images taken out
    struct Slot {
        std::vector<std::string> links;
        std::vector<std::string> page_images;
    };
    std::vector<std::optional<Slot>> slots;
    std::chrono::steady_clock::time_point started;  // its first part
    std::chrono::steady_clock::time_point last_part;
};

// The pages gathered, in the order they opened.
struct PagePartsBuffer {
    std::vector<PartCollection> pages;
};

}  // namespace kzo::app
