#pragma once
// Click'n'Load posts on the owning thread: each frame the main window's frame takes the receiver's posts,
// sends those of allowed sites to the link grabber, drops those of blocked sites and keeps the others (at
// most 20) for the "cnl-site" prompt, whose answer is carried out here. Links arrive marked "never look
// up": nothing is fetched before the user adds them in the grabber.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/grabber/links.hpp"
#include "app/core/ports/service_callbacks.hpp"

namespace kzo::app {

struct AppCore;

struct CnlSitePrompt {
    std::optional<std::string> site;  // none: an unknown site
    std::uint64_t count = 0;          // links of every waiting post from that site
    bool operator==(const CnlSitePrompt&) const = default;
};

struct CnlIntakeState {
    std::vector<CnlPackage> pending_posts;
    std::optional<CnlSitePrompt> site_prompt;
    std::map<std::optional<std::string>, std::chrono::steady_clock::time_point> recent_post_sites;
};

inline constexpr std::size_t kMaxWaitingPosts = 20;

// A post's links as the grabber takes them: its package name (else "Click'n'Load"), its first password,
// never looked up.
std::vector<FoundLink> post_links(const CnlPackage& post);

// Step 9 of the main window's frame. True: the main window is to be brought forward.
bool take_cnl_posts(AppCore& core);

enum class CnlAnswer : std::uint8_t { Allow = 0, Block = 1, NotNow = 2 };
// The prompt's answer (a close box or an unknown answer is NotNow): the site's posts are taken out, its
// links go to the grabber on Allow, the decision is kept for a known site, and the next site is asked.
void answer_cnl_prompt(AppCore& core, CnlAnswer answer);

// Click'n'Load turned off: the posts waiting for the user's word about their site and the question itself
// are dropped, so no link of a post reaches the grabber once the user has said no to Click'n'Load.
void drop_waiting_cnl_posts(CnlIntakeState& state);

// Adds found links to the grabber, opening it when closed.
void open_link_grabber(AppCore& core, const std::vector<FoundLink>& links, std::string_view source);

}  // namespace kzo::app
