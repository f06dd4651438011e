#pragma once
// The link intake's steps that end in a window: the browser asks to see a download it handed over, or hands
// a folder or repository page whose files the link grabber lists.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ipc/request.hpp"

namespace kzo::app {

class AppFace;
struct FoundLink;
struct HandedLink;
struct ListState;

// The download the text names: the last in the list whose address is the trimmed text, or the video page
// that a player's address stands for; none when no download has it.
std::optional<std::uint64_t> download_to_reveal(const ListState& list, std::string_view text);

// The main window shows that download, selected alone and scrolled to (the window asks for it as "reveal",
// switching the list back to all downloads when its view hides it). No match: nothing happens.
void reveal_download(const std::shared_ptr<AppFace>& face, const ListState& list, std::string_view text);

// A listing page's address (no name, no post body, a folder or repository page): true when it opened the
// link grabber on that one page, carrying the request's referrer, cookies, agent and private mark.
bool open_listing_in_grabber(
    const std::function<void(const std::vector<FoundLink>&, std::string_view)>& open_link_grabber,
    const std::shared_ptr<AppFace>& face, const ipc::IpcRequest& request, const HandedLink& link);

}  // namespace kzo::app
