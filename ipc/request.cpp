/*
 * Turns one IPC request line into an Envelope and back, and tells questions from hand-overs.
 * parse_envelope and write_envelope both work from the json::Record tables, so a change to a table
 * alters reading and writing together. The listener parses a line, compares the token itself, and
 * only then asks is_query which path the request takes.
 */
#include "ipc/request.hpp"

#include <array>

#include "ipc/request_records.hpp"
#include "json/record.hpp"

namespace kzo {

// Stands before IpcRequest's record because a specialisation must be declared before a use that
// would instantiate it, and the video_lookup field has this type.
template <>
struct json::Record<ipc::VideoLookup> {
    using C = ipc::VideoLookup;
    static constexpr std::string_view name = "VideoLookup";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::address>("address"),
        json::field<&C::title>("title"),
        json::field<&C::store_id>("store_id"),
    });
};

// The token in this record lies inside the video_pick object, apart from the envelope's token that
// the listener compares.
template <>
struct json::Record<ipc::VideoPick> {
    using C = ipc::VideoPick;
    static constexpr std::string_view name = "VideoPick";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::token>("token"),
        json::field<&C::choice>("choice"),
        json::field<&C::store_id>("store_id"),
    });
};

// from_remote, torrent_file and torrent_data are left out on purpose: no line can set them and none carries
// them.
template <>
struct json::Record<ipc::IpcRequest> {
    using C = ipc::IpcRequest;
    using O = json::Omit;
    static constexpr std::string_view name = "IpcRequest";
    // The quoted keys are the wire format, so renaming a member leaves the line unchanged;
    // is_private travels as "private", a C++ keyword no member can be named. Each omit rule fits
    // its member's type: WhenAbsent for an optional, WhenEmpty for a vector, WhenFalse for a bool.
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::url>("url"),
        json::field<&C::dir>("dir"),
        json::field<&C::name>("name"),
        json::field<&C::checksum>("checksum").omit(O::WhenAbsent),
        json::field<&C::later>("later"),
        json::field<&C::silent>("silent"),
        json::field<&C::start_queue>("start_queue"),
        json::field<&C::referer>("referer"),
        json::field<&C::page_url>("page_url").omit(O::WhenAbsent),
        json::field<&C::origin>("origin").omit(O::WhenAbsent),
        json::field<&C::cookies>("cookies"),
        json::field<&C::cookie_jar>("cookie_jar").omit(O::WhenEmpty),
        json::field<&C::user_agent>("user_agent"),
        json::field<&C::final_url>("final_url"),
        json::field<&C::size>("size"),
        json::field<&C::mime>("mime"),
        json::field<&C::post>("post"),
        json::field<&C::post_type>("post_type"),
        json::field<&C::is_private>("private"),
        json::field<&C::browser_handoff>("browser_handoff").omit(O::WhenFalse),
        json::field<&C::proxy>("proxy"),
        json::field<&C::proxy_pac>("proxy_pac"),
        json::field<&C::proxy_login>("proxy_login"),
        json::field<&C::query>("query"),
        json::field<&C::api>("api"),
        json::field<&C::action>("action"),
        json::field<&C::ids>("ids"),
        json::field<&C::category>("category"),
        json::field<&C::queue>("queue"),
        json::field<&C::pair>("pair"),
        json::field<&C::exit>("exit"),
        json::field<&C::startup>("startup"),
        json::field<&C::hidden>("hidden"),
        json::field<&C::show>("show"),
        json::field<&C::video_page>("video_page"),
        json::field<&C::video_title>("video_title"),
        json::field<&C::video_part_from>("video_part_from").omit(O::WhenAbsent),
        json::field<&C::video_lookup>("video_lookup"),
        json::field<&C::video_poll>("video_poll"),
        json::field<&C::video_pick>("video_pick"),
        json::field<&C::panel_hide_site>("panel_hide_site"),
        json::field<&C::panel_show_site>("panel_show_site"),
        json::field<&C::video_direct>("video_direct"),
        json::field<&C::show_download>("show_download"),
        json::field<&C::links>("links"),
        json::field<&C::links_part>("links_part").omit(O::WhenAbsent),
        json::field<&C::page_images>("page_images").omit(O::WhenEmpty),
        json::field<&C::exclude_site>("exclude_site"),
        json::field<&C::include_site>("include_site").omit(O::WhenAbsent),
        json::field<&C::recent>("recent").omit(O::WhenAbsent),
        json::field<&C::recent_act>("recent_act").omit(O::WhenAbsent),
        // Beyond the request's own keys: a client that writes them wrong is read as if it had left them out.
        json::field<&C::assistant>("assistant").omit(O::WhenFalse).lenient(),
        json::field<&C::client>("client").omit(O::WhenAbsent).lenient(),
    });
};
// IpcRequest has 56 members, less the three that stay off the line. The check counts this table,
// not the struct: a new member that travels needs its own entry and a new count.
static_assert(json::field_count<ipc::IpcRequest>() == 53);

// The request's keys sit beside "token" and "id"; an object only.
template <>
struct json::Record<ipc::Envelope> {
    using C = ipc::Envelope;
    static constexpr std::string_view name = "Envelope";
    // Flattening puts the request's keys into the same object, so no request member may use the
    // key "token" or "id". A line without a token fails to parse.
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::token>("token").required(),
        json::field<&C::id>("id").omit(json::Omit::WhenAbsent),
        json::flatten<&C::request>(),
    });
};

namespace ipc {

namespace {

// Bounds the nesting a sender can make the reader follow. The records need three levels at most,
// such as envelope, cookie_jar array and cookie.
constexpr std::size_t kMaxNesting = 128;

}  // namespace

bool is_query(const IpcRequest& r) {
    // Optionals count by presence, not value: api set to false still makes a query, while pair
    // must be true. A url alone is a hand-over; a checksum or the assistant flag beside it makes a
    // query, but neither does without a url.
    return r.query || r.api || r.action || r.pair || r.video_lookup || r.video_poll || r.video_pick ||
           r.recent || r.recent_act || (r.url && r.checksum) || (r.url && r.assistant);
}

// Success does not mean the token is right; the caller must compare it before using the request.
std::expected<Envelope, std::string> parse_envelope(std::string_view line) {
    auto envelope = json::read_text<Envelope>(line, json::ParseOptions{.max_depth = kMaxNesting});
    if (!envelope) return std::unexpected(envelope.error().text());
    return std::move(*envelope);
}

std::string write_envelope(const Envelope& envelope) {
    // Nothing in the record can fail to write (no paths travel), so the text is always there.
    auto text = json::write_text(envelope);
    return text ? std::move(*text) : std::string();
}

}  // namespace ipc

}  // namespace kzo
