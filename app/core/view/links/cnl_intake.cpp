/*
 * Sorts incoming Click'n'Load posts by the rule saved for their site and carries out the user's
 * answer for sites without one. `take_cnl_posts` empties the shared queue, sends allowed links to
 * the grabber and parks undecided posts in `pending_posts`. `refresh_site_prompt` raises one
 * question at a time from the front of that list. `answer_cnl_prompt` settles the asked site's
 * posts, saves a rule if there is one to save, and lets the next question rise.
 */
#include "app/core/view/links/cnl_intake.hpp"

#include "app/core/view/categories/category_book.hpp"

#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTarget = "kzo_app::cnl";
constexpr std::string_view kSource = "Click'n'Load";

bool first_post_from_site(CnlIntakeState& s, const std::optional<std::string>& site,
                          std::chrono::steady_clock::time_point now) {
    // `emplace` leaves an existing entry's time alone, so the minute runs from the first post and
    // later ones do not extend it. Posts at 0, 30 and 61 seconds give true, false, true.
    std::erase_if(s.recent_post_sites,
                  [&](const auto& entry) { return now - entry.second >= std::chrono::seconds(60); });
    return s.recent_post_sites.emplace(site, now).second;
}

void refresh_site_prompt(CnlIntakeState& s) {
    // A question already raised stays until it is answered or dropped.
    if (s.site_prompt || s.pending_posts.empty()) return;
    CnlSitePrompt prompt{s.pending_posts.front().site, 0};
    for (const CnlPackage& post : s.pending_posts)
        if (post.site == prompt.site) prompt.count += post.links.size();
    s.site_prompt = prompt;
}

std::optional<bool> site_rule(const model::Settings& settings, const std::optional<std::string>& site) {
    // None means undecided, which is different from a blocked site's false; a post without a site
    // can never have a rule.
    if (!site || settings.cnl_sites.empty()) return std::nullopt;
    for (const auto& [rule, allowed] : settings.cnl_sites)
        if (rule == *site) return allowed;
    return std::nullopt;
}

}  // namespace

std::vector<FoundLink> post_links(const CnlPackage& post) {
    std::string package(platform::trim_unicode_space(post.name));
    if (package.empty()) package = std::string(kSource);
    std::vector<FoundLink> out;
    for (const std::string& address : post.links) {
        FoundLink link;
        link.address = address;
        link.package = package;
        link.password = post.password;
        link.no_lookup = true;
        link.outside_only = true;
        out.push_back(std::move(link));
    }
    return out;
}

void open_link_grabber(const GrabberParts& parts, const std::vector<FoundLink>& links,
                       const GrabberSource& source) {
    // The callback captures the port's pointer by value, so it does not refer back to `parts`.
    SystemPort* system = &parts.system;
    GrabberInputs in{parts.items, parts.settings, parts.default_download_folder,
                     parts.categories->generation(),
                     [system](std::string_view name) { return system->category_for_file_name(name); }};
    // Four arguments select another overload, so this is no recursion.
    app::open_link_grabber(parts.grabber, in, links, source);
    if (parts.face) parts.face->request_window(WindowRequest{WindowKind::Grabber});
}

bool take_cnl_posts(const CnlPosts& from, const GrabberParts& grabber) {
    CnlIntakeState& s = from.state;
    if (auto stopped = from.receiver.click_n_load_stopped())
        from.notice = click_n_load_notice(std::move(*stopped));
    // Remembered before the refresh below, so that only a question raised in this call can bring
    // the window forward.
    const bool had_prompt = s.site_prompt.has_value();
    const auto now = from.clock.steady_now();
    bool bring_forward = false;
    std::vector<CnlPackage> posts;
    {
        // The lock covers just the swap; the posts are then handled without holding up whoever
        // queues more.
        std::lock_guard lock(from.pending.mutex);
        posts.swap(from.pending.packages);
    }
    std::vector<FoundLink> collected;
    for (CnlPackage& post : posts) {
        std::optional<bool> allowed = site_rule(*grabber.settings, post.site);
        if (allowed && *allowed) {
            // `|=` does not short-circuit, so each allowed post's site is recorded even when the
            // window is already due to come forward.
            bring_forward |= first_post_from_site(s, post.site, now);
            auto links = post_links(post);
            collected.insert(collected.end(), links.begin(), links.end());
        } else if (allowed) {
            log::info(kTarget, "Click'n'Load: a post from a blocked site, dropped");
        } else if (s.pending_posts.size() < kMaxWaitingPosts) {
            s.pending_posts.push_back(std::move(post));
        } else {
            log::info(kTarget, "Click'n'Load: too many posts waiting, one dropped");
        }
    }
    refresh_site_prompt(s);
    if (!had_prompt && s.site_prompt) bring_forward |= first_post_from_site(s, s.site_prompt->site, now);
    if (!collected.empty()) open_link_grabber(grabber, collected, kSource);
    return bring_forward;
}

void drop_waiting_cnl_posts(CnlIntakeState& state) {
    // Both must go: posts left behind would raise the question again at the next refresh.
    state.pending_posts.clear();
    state.site_prompt.reset();
}

void answer_cnl_prompt(CnlIntakeState& s, const GrabberParts& grabber,
                       const std::function<void(model::Settings)>& swap_settings, CnlAnswer answer) {
    if (!s.site_prompt) return;
    std::optional<std::string> site = s.site_prompt->site;
    // Cleared first, since `refresh_site_prompt` does nothing while a question stands.
    s.site_prompt.reset();
    std::vector<FoundLink> collected;
    std::vector<CnlPackage> kept;
    for (CnlPackage& post : s.pending_posts) {
        // Two missing sites compare equal, so one answer settles all waiting posts of unknown
        // origin.
        if (post.site != site) {
            kept.push_back(std::move(post));
            continue;
        }
        // Block and NotNow both discard the post; they differ only in whether a rule is saved.
        if (answer != CnlAnswer::Allow) continue;
        auto links = post_links(post);
        collected.insert(collected.end(), links.begin(), links.end());
    }
    s.pending_posts = std::move(kept);
    refresh_site_prompt(s);
    if (site && answer != CnlAnswer::NotNow) {
        // The shared settings are const, so a copy is changed. Erasing the old rule first leaves
        // one entry for the site.
        model::Settings next = *grabber.settings;
        std::erase_if(next.cnl_sites, [&](const auto& rule) { return rule.first == *site; });
        next.cnl_sites.emplace_back(*site, answer == CnlAnswer::Allow);
        swap_settings(std::move(next));
    }
    if (!collected.empty()) open_link_grabber(grabber, collected, kSource);
}

// Beside the intake that shows it, beneath the core that also raises it.
Notice click_n_load_notice(cnl::CnlFailure failure) {
    return Notice{"Click'n'Load",
                  NoticeText::of(std::move(failure), cnl::cnl_failure_text, cnl::cnl_failure_log_text)};
}

}  // namespace kzo::app
