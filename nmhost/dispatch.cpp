/*
 * Routes one browser message to its answer. handle_browser_message takes the first request it
 * finds set, in a fixed order, and treats a message with none of them as a download. Some answers
 * come from the rules alone, some from a query to the program, and the rest from building a
 * request and handing it off. The handlers reach the program and the log through HostLinks, which
 * real_links fills with the working functions. Downloads pass capture_decision first, and one that
 * is declined is logged and answered with its reason.
 */
#include "nmhost/dispatch.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <thread>
#include <variant>

#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/video_answers.hpp"
#include "nmhost/capture_rules.hpp"
#include "nmhost/handoff.hpp"
#include "nmhost/host_log.hpp"
#include "nmhost/loop.hpp"
#include "nmhost/requests.hpp"

namespace kzo::nmhost {

namespace {

// recent_action refuses a word that isn't here before anything is sent to the program.
constexpr std::array<std::string_view, 10> kActions = {"open",   "folder",    "copy-file",  "share",
                                                       "pause",  "resume",    "redownload", "remove",
                                                       "delete", "clear-done"};
constexpr std::array<std::string_view, 4> kFilters = {"all", "running", "done", "failed"};

std::string browser_or_any(std::string_view browser) {
    return browser.empty() ? std::string("a browser") : std::string(browser);
}

// Text that is unset and text that is only white space both come out as unset, so callers test for
// one case.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view t = trim_space(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

HostAnswer settings_answer(const CaptureRules& rules, std::string_view browser) {
    HostAnswer a;
    a.ok = true;
    a.version = std::string(kHostVersion);
    a.types = rules.auto_types;
    std::uint8_t state = browser_capture_state(rules, browser);
    a.capture = state == kTaken;
    // The word is set only when capture is off; leave_reason_text has no row for kTaken.
    if (state != kTaken) a.capture_off = std::string(leave_reason_text(state).word);
    a.excluded_sites = rules.excluded_sites;
    a.excluded_addresses = rules.excluded_addresses;
    a.opened = rules.capture_opened;
    a.min_kb = rules.capture_min_kb;
    // Unset counts as on: only a stored false reports torrents as off.
    a.torrents = rules.torrent_handler != false;
    a.video_lookup = true;
    return a;
}

// Logs a download that the extension left to the browser by itself. The notice carries a short
// reason word, which is turned into the long text of the matching row.
HostAnswer declined_report(const Message& m, std::string_view browser, const HostLinks& links) {
    const Notice& notice = *m.declined;
    std::string reason;
    // The bound is the number of reason rows. leave_reason_text repeats its last row for higher
    // codes, so a new row needs a higher bound here to be found.
    for (std::uint8_t code = 0; code < 7; ++code)
        if (leave_reason_text(code).word == notice.why) reason = std::string(leave_reason_text(code).text);
    // An unknown word is still logged, passed through log_text with a limit of 32.
    if (reason.empty())
        reason = notice.why == kSiteAccessWord ? std::string(kSiteAccessText) : log_text(notice.why, 32);
    links.log(kept_download_line(browser, notice.name, notice.site, reason, m.is_private));
    HostAnswer a;
    a.ok = true;
    return a;
}

HostAnswer panel_answer(const Message& m, const CaptureRules& rules, std::string_view browser) {
    HostAnswer a;
    a.ok = video_panel_allowed(rules, m.url, m.referrer, browser);
    // A refused panel gets `ok` false and no display choices.
    if (!a.ok) return a;
    a.compact = rules.video_panel_compact;
    a.full = rules.video_panel_full;
    // Only 80 and 120 are sent; the default of 100, like other stored values, leaves the member
    // out.
    if (rules.video_panel_scale == 80 || rules.video_panel_scale == 120) a.scale = rules.video_panel_scale;
    return a;
}

// Called once no usable answer came: "off" when the program isn't running, "busy" when it replied
// "timeout", and "old" for other errors and for replies that could not be used.
std::string app_state_word(const std::expected<std::string, ipc::IpcError>& sent) {
    if (!sent) return sent.error().kind == ipc::IpcError::Kind::NotRunning ? "off" : "old";
    return trim_space(*sent) == "timeout" ? "busy" : "old";
}

// A usable answer is an object that reads as the record and not as an error.
template <class Read>
auto usable(const std::expected<std::string, ipc::IpcError>& sent, Read read)
    -> std::optional<typename decltype(read(std::string_view()))::value_type> {
    // Plain words such as "timeout" are dropped here, before the record reader sees them.
    if (!sent || !sent->starts_with('{')) return std::nullopt;
    auto record = read(*sent);
    // An object that also reads as an error is dropped, even when the record reader accepted it.
    if (!record || ipc::read_error_answer(*sent)) return std::nullopt;
    return std::move(*record);
}

// Copies the browser's wishes into a new request with each value held to its bounds, so an
// out-of-range value is corrected, not refused.
HostAnswer recent_list(const Message& m, const HostLinks& links) {
    const ipc::RecentAsk& given = *m.recent;
    ipc::RecentAsk ask;
    ask.filter =
        std::find(kFilters.begin(), kFilters.end(), given.filter) != kFilters.end() ? given.filter : "all";
    ask.search = first_characters(trim_space(given.search), 200);
    // Entries that are empty or longer than 40 bytes are skipped, and those past the 512th kept
    // one are dropped; the rest of the request still goes out.
    for (const std::string& have : given.have)
        if (!have.empty() && have.size() <= 40 && ask.have.size() < 512) ask.have.push_back(have);
    ask.limit = std::min<std::uint64_t>(given.limit, 200);
    // A size of 0 becomes 16 and one of 200 becomes 64.
    ask.px = std::clamp<std::uint32_t>(given.px, 16, 64);
    ipc::IpcRequest request;
    request.recent = std::move(ask);
    request.startup = true;
    auto sent = links.query(request);
    HostAnswer a;
    if (auto recent = usable(sent, ipc::read_recent_answer)) {
        a.ok = true;
        a.recent = std::move(*recent);
    } else {
        a.app_state = app_state_word(sent);
    }
    return a;
}

// `ok` says whether the action was done, not whether the program replied. With no usable reply
// `ok` stays false and the app's state is given instead of `act`.
HostAnswer recent_action(const Message& m, std::string_view browser, const HostLinks& links) {
    const ipc::RecentAct& act = *m.download_act;
    if (std::find(kActions.begin(), kActions.end(), act.act) == kActions.end())
        return refusal("unknown action " + log_text(act.act, 32), "refused");
    ipc::IpcRequest request;
    request.recent_act = act;
    request.startup = true;
    auto sent = links.query(request);
    HostAnswer a;
    std::string result;
    if (auto answer = usable(sent, ipc::read_recent_act_answer)) {
        a.ok = answer->done;
        // The result text is made before the answer is moved into the record, because it reads
        // from it.
        result = answer->done ? "done" : "not done (" + answer->why.value_or("?") + ")";
        a.act = std::move(*answer);
    } else {
        a.app_state = app_state_word(sent);
        result = "unanswered (" + *a.app_state + ")";
    }
    links.log("browser integration: " + browser_or_any(browser) + "'s download list: " + act.act +
              " download " + std::to_string(act.id) + ": " + result);
    return a;
}

// Chooses the state relay_video_request reports when the program gives no readable one.
enum class VideoKind { Lookup, Poll, Pick };

// Turns every outcome into a lookup state. A reply that reads and has a state is passed on as it
// is. A "timeout" means "busy" for a lookup, still pending for a poll, and "sent" for a pick.
// Everything else, a failed query included, gives "gone" for a poll and "use-window" for the
// others. The token matters only for a poll.
ipc::VideoLookupAnswer relay_video_request(VideoKind kind, const ipc::IpcRequest& request,
                                           std::string_view poll_token, const HostLinks& links) {
    auto sent = links.query(request);
    if (sent) {
        auto read = ipc::read_video_lookup_answer(*sent);
        if (read && !read->state.empty()) return std::move(*read);
        if (trim_space(*sent) == "timeout") {
            if (kind == VideoKind::Lookup) return ipc::video_lookup_answer("busy");
            if (kind == VideoKind::Poll) return ipc::pending_lookup_answer(poll_token);
            return ipc::video_lookup_answer("sent");
        }
    }
    return ipc::video_lookup_answer(kind == VideoKind::Poll ? "gone" : "use-window");
}

// `ok` is true even for states such as "gone" or "off": the message was answered, and the outcome
// stands in the lookup's state.
HostAnswer lookup_state(ipc::VideoLookupAnswer lookup) {
    HostAnswer a;
    a.ok = true;
    a.lookup = std::move(lookup);
    return a;
}

bool http_page(std::string_view page) {
    return (page.starts_with("http://") && page.size() >= 7) ||
           (page.starts_with("https://") && page.size() >= 8);
}

HostAnswer video_lookup(Message& m, const CaptureRules& rules, std::string_view browser,
                        const HostLinks& links) {
    LookupAsk& ask = *m.video_lookup;
    if (!http_page(ask.page)) return lookup_state(ipc::video_lookup_answer("use-window"));
    // The panel's rules are tested again here, so a page on the panel's list gets "off" without a
    // query to the program.
    if (!video_panel_allowed(rules, ask.page, ask.referrer, browser))
        return lookup_state(ipc::video_lookup_answer("off"));
    ipc::IpcRequest r;
    ipc::VideoLookup look;
    // A source with another scheme, such as "blob:", can't be fetched by address, so the page is
    // looked up in its place.
    if (ask.src && (ask.src->starts_with("http://") || ask.src->starts_with("https://"))) {
        look.address = *ask.src;
        auto referer = m.fetched_with.referer ? clean_http_address(*m.fetched_with.referer) : std::nullopt;
        // The referer the browser fetched with goes first; when it is absent or clean_http_address
        // gives nothing, the page's address stands in.
        r.referer = referer ? referer : std::optional<std::string>(ask.page);
        r.origin = m.fetched_with.origin ? clean_http_address(*m.fetched_with.origin) : std::nullopt;
    } else {
        look.address = ask.page;
        // Here the page itself is the address, so the referer is the one that led to the page.
        if (ask.referrer && !ask.referrer->empty()) r.referer = ask.referrer;
    }
    if (auto title = trimmed(ask.title)) look.title = first_characters(*title, 300);
    look.store_id = trimmed(ask.store_id);
    // A page address over 8192 bytes is left out of this member, but the lookup still goes ahead.
    if (ask.page.size() <= 8192) r.page_url = ask.page;
    r.video_lookup = std::move(look);
    if (m.cookies && !m.cookies->empty()) r.cookies = m.cookies;
    r.cookie_jar = m.cookie_jar;
    r.user_agent = m.user_agent;
    r.is_private = m.is_private;
    r.startup = true;
    ipc::VideoLookupAnswer found = relay_video_request(VideoKind::Lookup, r, {}, links);
    // Names the address that was looked up, which may be on another site than the page. In a
    // private window the log line leaves the site out.
    std::string site = log_text(site_of_address(r.video_lookup->address), 200);
    std::string what = m.is_private   ? "a video in a private window"
                       : site.empty() ? "a video"
                                      : "a video on " + site;
    links.log("browser integration: " + browser_or_any(browser) + " looked up the qualities of " + what +
              ": " + log_text(found.state, 32));
    return lookup_state(std::move(found));
}

// Holds the answer back for a short while in the hope of a final state, which spares the browser
// some polls. A token that is blank or longer than 128 bytes is "gone" without a query.
HostAnswer video_poll(const Message& m, const HostLinks& links) {
    std::string token(trim_space(m.video_poll->token));
    if (token.empty() || token.size() > 128) return lookup_state(ipc::video_lookup_answer("gone"));
    ipc::IpcRequest r;
    r.video_poll = token;
    r.startup = true;
    const auto start = std::chrono::steady_clock::now();
    ipc::VideoLookupAnswer last = relay_video_request(VideoKind::Poll, r, token, links);
    // Another round starts only if its 100 ms pause still fits in 1500 ms: at 1400 ms it does, at
    // 1401 ms it doesn't. The time a query takes counts once it has ended, so a slow one can carry
    // the whole past the limit. The steady clock keeps changes of the system time out of this.
    while (last.state == "pending" &&
           std::chrono::steady_clock::now() - start + std::chrono::milliseconds(100) <=
               std::chrono::milliseconds(1500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        last = relay_video_request(VideoKind::Poll, r, token, links);
    }
    return lookup_state(std::move(last));
}

HostAnswer video_pick(const Message& m, const HostLinks& links) {
    const PickAsk& pick = *m.video_pick;
    std::string token(trim_space(pick.token));
    // A pick can't be matched without its token, so a bad one gets "use-window".
    if (token.empty() || token.size() > 128) return lookup_state(ipc::video_lookup_answer("use-window"));
    ipc::IpcRequest r;
    r.video_pick = ipc::VideoPick{token, pick.choice, trimmed(pick.store_id)};
    r.is_private = m.is_private;
    r.startup = true;
    return lookup_state(relay_video_request(VideoKind::Pick, r, {}, links));
}

// Steps 9 to 15: requests with one key set.
std::optional<ipc::IpcRequest> site_request(const Message& m) {
    ipc::IpcRequest r;
    if (auto site = trimmed(m.hide_site)) {
        r.panel_hide_site = site;
    } else if (auto show = trimmed(m.show_site)) {
        r.panel_show_site = show;
    } else if (auto address = trimmed(m.show_download);
               address && (address->starts_with("http://") || address->starts_with("https://"))) {
        r.show_download = address;
    } else if (m.open_options) {
        // Any page but "general", an unset one included, opens the panel options.
        r.show = m.page == "general" ? "options:general" : "options:panels";
    } else if (m.open) {
        // The empty request brings the program up.
    } else if (auto exclude = trimmed(m.exclude_site)) {
        r.exclude_site = exclude;
    } else if (auto include = trimmed(m.include_site)) {
        r.include_site = include;
    } else {
        // No request of this kind: the caller goes on to links, video and download.
        return std::nullopt;
    }
    return r;
}

// The end of the path for built requests: a Refusal becomes the answer without reaching the
// program, and a request goes to hand_off, which fills in the answer passed to it.
HostAnswer built_hand_off(Built built, const HostLinks& links) {
    if (auto* refused = std::get_if<Refusal>(&built)) return refusal(refused->error, refused->why);
    HostAnswer a;
    links.hand_off(a, std::get<ipc::IpcRequest>(built));
    return a;
}

HostAnswer download_hand_off(Message m, const CaptureRules& rules, std::string_view browser,
                             const HostLinks& links) {
    if (!accepted_scheme(m.url)) return refusal("not an http(s) or ftp(s) URL", "refused");
    std::uint8_t decision = capture_decision(m, rules);
    // The decision is made before the message is moved away; the branch for a declined download
    // below still needs it whole.
    if (decision == kTaken) return built_hand_off(download_to_request(std::move(m)), links);
    const LeaveReasonText& reason = leave_reason_text(decision);
    links.log(kept_download_line(browser, download_file_name(m), site_of_address(m.url), reason.text,
                                 m.is_private));
    // For a file that is too small, the error names "Small" in brackets and `declined` holds
    // "small", the word the browser's side can compare.
    HostAnswer a = refusal("left to the browser by Options (" + std::string(reason.variant) + ")", "options");
    a.declined = std::string(reason.word);
    return a;
}

}  // namespace

// Adds to decide_address what needs more than address and name: an explicit request, the MIME
// type, the size and the address after redirects. Returns kTaken or the code of the first rule
// that leaves the download to the browser.
std::uint8_t capture_decision(const Message& m, const CaptureRules& rules) {
    if (m.is_explicit) return kTaken;
    std::string name = download_file_name(m);
    std::string browser = browser_from_user_agent(m.user_agent.value_or(""), m.brands);
    std::uint8_t result = decide_address(rules, m.url, name, browser, m.referrer);
    if (result != kTaken) return result;
    // Catches a torrent that only its MIME type gives away; decide_address was not given the type.
    if (rules.torrent_handler == false && is_torrent_download(m.url, name, m.mime)) return 6;
    // An unknown size and a size of 0 are not judged as small.
    if (m.size && *m.size != 0) {
        // The limit is held at the largest value because a wrapped product could turn a huge limit
        // into a tiny one. With 100 KB the floor is 102400 bytes: 102399 is left to the browser
        // and 102400 passes.
        std::uint64_t floor = rules.capture_min_kb > std::numeric_limits<std::uint64_t>::max() / 1024
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : rules.capture_min_kb * 1024;
        if (*m.size < floor) return 5;
    }
    // The rules must also allow the address reached by redirects, so a listed site can't be missed
    // behind another site's link. Size and MIME type don't depend on the address and aren't tested
    // twice.
    if (m.final_url && *m.final_url != m.url)
        return decide_address(rules, *m.final_url, name, browser, m.referrer);
    return kTaken;
}

// A private window's line names neither file nor site, so that test comes before the others.
// Otherwise the line names whichever of the two is known, as in "a.zip from example.com".
std::string kept_download_line(std::string_view browser, std::string_view name_in, std::string_view site_in,
                               std::string_view reason_text, bool is_private) {
    std::string name = log_text(name_in, 200);
    std::string site = log_text(site_in, 200);
    std::string what;
    if (is_private)
        what = "a download from a private window";
    else if (name.empty() && site.empty())
        what = "a download";
    else if (site.empty())
        what = name;
    else if (name.empty())
        what = "a download from " + site;
    else
        what = name + " from " + site;
    return "browser integration: " + browser_or_any(browser) + " keeps " + what + ": " +
           std::string(reason_text);
}

// The order of the tests decides when a message has several members set. The message is owned here
// and moved into the last builders, so the browser's name is worked out first as a string of its
// own.
HostAnswer handle_browser_message(Message m, const CaptureRules& rules, const HostLinks& links) {
    std::string browser = browser_from_user_agent(m.user_agent.value_or(""), m.brands);
    if (m.rules || m.hello) return settings_answer(rules, browser);
    if (m.declined) return declined_report(m, browser, links);
    if (m.recent) return recent_list(m, links);
    if (m.download_act) return recent_action(m, browser, links);
    if (m.video_lookup) return video_lookup(m, rules, browser, links);
    if (m.video_poll) return video_poll(m, links);
    if (m.video_pick) return video_pick(m, links);
    if (m.panel) return panel_answer(m, rules, browser);
    if (auto request = site_request(m)) return built_hand_off(std::move(*request), links);
    // A part of a longer list goes this way even when it holds no links itself.
    if (!m.links.empty() || m.links_part) return built_hand_off(links_to_request(std::move(m)), links);
    if (m.video) return built_hand_off(video_page_to_request(std::move(m), rules, browser), links);
    return download_hand_off(std::move(m), rules, browser, links);
}

// The functions capture nothing, so the returned HostLinks can be copied and kept without regard
// to lifetimes.
HostLinks real_links() {
    HostLinks links;
    links.hand_off = [](HostAnswer& answer, const ipc::IpcRequest& request) {
        hand_off_to_app(answer, request);
    };
    links.query = [](const ipc::IpcRequest& request) {
        // What the browser cannot take in one message is not read either.
        return ipc::send_ipc_request(request, std::nullopt,
                                     ipc::ClientOptions{std::nullopt, 3, kMaxMessageBytes});
    };
    links.log = [](std::string_view line) { write_host_log(line); };
    return links;
}

}  // namespace kzo::nmhost
