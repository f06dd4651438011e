/*
 * Carries the torrent settings to the options page and back. torrent_settings_state turns the
 * stored numbers into field texts, torrent_settings_edit reads the texts again, and
 * write_torrent_settings stores the result. Reading never fails: a text that can't be read becomes
 * a fixed value, so an edit always holds numbers in range.
 */
#include "app/core/view/torrents.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// The whole text must be the number: "80 ", "+80", an empty text and one too large for N, such as
// 70000 for a 16-bit port, all give none.
template <typename N>
std::optional<N> whole_number(std::string_view text) {
    N value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string trimmed(std::string_view text) {
    return std::string(platform::trim_unicode_space(text));
}

}  // namespace

TorrentSettingsState torrent_settings_state(const model::Settings& s, bool socks5_set) {
    TorrentSettingsState state;
    TorrentNetOptions& net = state.net;
    net.blocklist = s.torrent_blocklist;
    net.public_trackers_url = trimmed(s.torrent_public_trackers_url);
    // An empty stored address stands for the built-in list, which the page shows in full;
    // write_torrent_settings turns it back into an empty one.
    if (net.public_trackers_url.empty()) net.public_trackers_url = kBuiltInPublicListAddress;
    net.port = s.torrent_port;
    net.incoming = s.torrent_incoming;
    net.upnp = s.torrent_upnp;
    net.utp = s.torrent_utp;
    net.dht = s.torrent_dht;
    net.lsd = s.torrent_lsd;
    net.proxy = s.torrent_proxy;
    net.stop_idle = s.torrent_stop_idle;
    net.public_trackers = s.torrent_public_trackers;
    // Port 0 is shown as an empty field, which read_port_text reads as 0 again.
    state.port_text = s.torrent_port == 0 ? "" : std::to_string(s.torrent_port);
    state.upload_text = std::to_string(std::max<std::uint64_t>(s.torrent_upload_kb, 1));
    // Kept in hundredths: 150 is shown as "1.50" and 5 as "0.05". A stored 0 is shown as "0.01",
    // the least that read_ratio_text returns.
    const std::uint32_t ratio = std::max<std::uint32_t>(s.torrent_stop_ratio, 1);
    char ratio_text[32];
    std::snprintf(ratio_text, sizeof ratio_text, "%u.%02u", ratio / 100, ratio % 100);
    state.ratio_text = ratio_text;
    state.minutes_text = std::to_string(std::max<std::uint32_t>(s.torrent_stop_minutes, 1));
    state.keep_sharing = s.torrent_keep_sharing;
    // A choice not made yet is shown as off; storing an edit then makes it a set value.
    state.handler = s.torrent_handler.value_or(false);
    state.socks5_set = socks5_set;
    state.upload_on = s.torrent_upload_on;
    state.ratio_on = s.torrent_stop_ratio_on;
    state.minutes_on = s.torrent_stop_minutes_on;
    return state;
}

// "65536" and "abc" both give 0, the same as an empty field.
std::uint16_t read_port_text(std::string_view text) {
    return whole_number<std::uint16_t>(text).value_or(0);
}

std::uint64_t read_upload_text(std::string_view text) {
    return std::max<std::uint64_t>(whole_number<std::uint64_t>(text).value_or(0), 1);
}

// "1,5" gives 150. An unreadable text and a plain zero give 200, but "0.001" rounds to 0 and is
// raised to 1, as is a negative number; "99999" is cut to 1000000.
std::uint32_t read_ratio_text(std::string_view text) {
    constexpr std::uint32_t kUnread = 200;
    std::string dotted(text);
    std::ranges::replace(dotted, ',', '.');
    double value = 0;
    const auto [end, error] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), value);
    // std::from_chars also accepts "inf" and "nan", hence the check that the value is finite.
    if (dotted.empty() || error != std::errc() || end != dotted.data() + dotted.size() ||
        !std::isfinite(value) || value == 0)
        return kUnread;
    // Bounded while still a double, because converting one that doesn't fit 32 bits is undefined.
    const double hundredths = std::clamp(std::round(value * 100), 0.0, 4294967295.0);
    return std::clamp(static_cast<std::uint32_t>(hundredths), std::uint32_t{1}, std::uint32_t{1000000});
}

std::uint32_t read_minutes_text(std::string_view text) {
    return std::max<std::uint32_t>(whole_number<std::uint32_t>(text).value_or(0), 1);
}

TorrentSettingsEdit torrent_settings_edit(const TorrentSettingsState& state) {
    TorrentSettingsEdit edit;
    edit.net = state.net;
    // Must follow the copy of net, which brings the port as it was before the field was edited.
    edit.net.port = read_port_text(state.port_text);
    edit.upload_on = state.upload_on;
    edit.upload_kb = read_upload_text(state.upload_text);
    edit.stop_ratio = read_ratio_text(state.ratio_text);
    edit.stop_minutes = read_minutes_text(state.minutes_text);
    edit.stop_ratio_on = state.ratio_on;
    edit.stop_minutes_on = state.minutes_on;
    edit.keep_sharing = state.keep_sharing;
    edit.handler = state.handler;
    return edit;
}

// Numbers are stored as they come, so the edit must already be within the bounds that
// torrent_settings_edit gives it; only the two texts are trimmed here.
void write_torrent_settings(model::Settings& s, const TorrentSettingsEdit& edit) {
    const TorrentNetOptions& net = edit.net;
    s.torrent_incoming = net.incoming;
    s.torrent_upnp = net.upnp;
    s.torrent_port = net.port;
    s.torrent_utp = net.utp;
    s.torrent_dht = net.dht;
    s.torrent_lsd = net.lsd;
    s.torrent_proxy = net.proxy;
    s.torrent_blocklist = trimmed(net.blocklist);
    s.torrent_stop_idle = net.stop_idle;
    s.torrent_public_trackers = net.public_trackers;
    s.torrent_public_trackers_url = trimmed(net.public_trackers_url);
    // Compared after trimming, so spaces round the built-in address don't make it count as the
    // user's own.
    if (s.torrent_public_trackers_url == kBuiltInPublicListAddress) s.torrent_public_trackers_url.clear();
    s.torrent_upload_on = edit.upload_on;
    s.torrent_upload_kb = edit.upload_kb;
    s.torrent_stop_ratio_on = edit.stop_ratio_on;
    s.torrent_stop_ratio = edit.stop_ratio;
    s.torrent_stop_minutes_on = edit.stop_minutes_on;
    s.torrent_stop_minutes = edit.stop_minutes;
    s.torrent_keep_sharing = edit.keep_sharing;
    s.torrent_handler = edit.handler;
}

// Erases first and cuts after, so dropped characters don't count: "1a2b3" with digits kept and a
// longest of 2 gives "12". It works on bytes, so `keep` should be ASCII.
void filter_field(std::string& text, std::string_view keep, std::size_t longest) {
    std::erase_if(text, [&](char c) { return keep.find(c) == std::string_view::npos; });
    if (text.size() > longest) text.resize(longest);
}

}  // namespace kzo::app
