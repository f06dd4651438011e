#pragma once
// Click'n'Load posts on the owning thread: each frame the main window's frame takes the receiver's posts,
// sends those of allowed sites to the link grabber, drops those of blocked sites and keeps the others (at
// most 20) for the "cnl-site" prompt, whose answer is carried out here. Links arrive marked "never look
// up": nothing is fetched before the user adds them in the grabber.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ports/app_face.hpp"
#include "app/core/ports/cnl_port.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/ports/system_port.hpp"
#include "app/core/view/links/links.hpp"
#include "app/core/view/links/packages.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

class CategoryBook;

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

// What adding links to the grabber reads and changes; the references outlive it.
struct GrabberParts {
    std::optional<GrabberState>& grabber;
    const std::vector<model::Item>& items;
    const std::shared_ptr<const model::Settings>& settings;
    const std::shared_ptr<const CategoryBook>& categories;  // its generation tells the grabber of a change
    const std::filesystem::path& default_download_folder;
    SystemPort& system;  // the file types' categories
    AppFace* face;       // may be null
};

// Where the posts come from and where a stopped receiver's notice goes.
struct CnlPosts {
    CnlIntakeState& state;
    ClickNLoadPort& receiver;
    PendingCnl& pending;
    std::optional<Notice>& notice;
    const platform::Clock& clock;
};

// A post's links as the grabber takes them: its package name (else "Click'n'Load"), its first password,
// never looked up.
std::vector<FoundLink> post_links(const CnlPackage& post);

// Step 9 of the main window's frame. True: the main window is to be brought forward.
bool take_cnl_posts(const CnlPosts& posts, const GrabberParts& grabber);

enum class CnlAnswer : std::uint8_t { Allow = 0, Block = 1, NotNow = 2 };
// The prompt's answer (a close box or an unknown answer is NotNow): the site's posts are taken out, its
// links go to the grabber on Allow, the decision is kept for a known site, and the next site is asked.
// A kept decision becomes the settings through `swap_settings`.
void answer_cnl_prompt(CnlIntakeState& state, const GrabberParts& grabber,
                       const std::function<void(model::Settings)>& swap_settings, CnlAnswer answer);

// Click'n'Load turned off: the posts waiting for the user's word about their site and the question itself
// are dropped, so no link of a post reaches the grabber once the user has said no to Click'n'Load.
void drop_waiting_cnl_posts(CnlIntakeState& state);

// Adds found links to the grabber, opening it when closed.
void open_link_grabber(const GrabberParts& parts, const std::vector<FoundLink>& links,
                       const GrabberSource& source);

}  // namespace kzo::app
