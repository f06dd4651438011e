/*
 * Works out what to show about remote control from values handed in; no state is kept between
 * calls. The port lives as typed text beside the two settings copies, so the comparison with the
 * opening state and the settings handed on both read it through remote_port_from_text, with the
 * opening port to fall back on. The pairing functions form a chain: a view is built from the
 * server's pairing state, then its code becomes part of a link.
 */
#include "app/core/view/options/remote_options.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "app/core/view/options/options_copy.hpp"
#include "app/core/view/scheduler.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

// Works on a copy, so the window's own edited settings keep their old port. Text that does not
// read as a port falls back to the port at opening, not to the edited one.
model::Settings edited_remote_settings(const OptionsOpening& open) {
    model::Settings s = open.edited;
    s.remote_port = remote_port_from_text(open.texts.remote_port, open.at_open.remote_port);
    return s;
}

// Unreadable port text counts as no edit, since the fallback is the very value compared with: with
// 8080 at opening, "80" reads as 8080 again.
bool remote_settings_edited(const OptionsOpening& open) {
    const model::Settings& a = open.at_open;
    const model::Settings& e = open.edited;
    return a.remote_on != e.remote_on || a.remote_listen != e.remote_listen ||
           a.remote_port != remote_port_from_text(open.texts.remote_port, a.remote_port);
}

std::vector<ListenEntry> listen_entries(const std::vector<net::Adapter>& adapters, std::string_view listen) {
    std::vector<ListenEntry> out{
        {std::string(i18n::translate("Every local network address")), ""},
        {std::string(i18n::translate("This computer only (127.0.0.1)")), "127.0.0.1"},
    };
    const auto add = [&](const net::Adapter& a, const std::string& address) {
        out.push_back({a.name + " \u2014 " + address, address});
    };
    for (const net::Adapter& a : adapters) {
        for (const auto& v4 : a.ipv4) add(a, v4.to_string());
        for (const auto& v6 : a.ipv6) add(a, v6.to_string());
    }
    // This check runs after the adapters are in, because a result equal to the size means no entry
    // matched. The entry added then carries `listen` itself, so the returned list holds a match
    // whatever was stored. An empty `listen` matches the first entry.
    if (shown_listen_entry(out, listen) == out.size()) {
        out.push_back(
            {i18n::format_named(i18n::translate("{adapter} (not connected)"), {{"adapter", listen}}),
             std::string(listen)});
    }
    return out;
}

// The comparison is exact. Without a match the result is one past the end, so test it before using
// it as an index.
std::size_t shown_listen_entry(const std::vector<ListenEntry>& entries, std::string_view listen) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == listen) return i;
    return entries.size();
}

RemoteStatusLine remote_status_line(bool edited, const std::optional<remote::RemoteStatus>& status) {
    using Kind = remote::RemoteStatus::Kind;
    // Pending edits hide the server's state, even a failure, because that state belongs to the
    // settings in force and not to those on the page.
    if (edited) return {std::string(i18n::translate("The changes apply when you click OK.")), false};
    const remote::RemoteStatus off;
    const remote::RemoteStatus& st = status ? *status : off;
    switch (st.kind) {
        case Kind::Listening:
            return {std::string(i18n::translate("On. On the phone, open this address:")), false};
        case Kind::NoAddress:
            return {
                std::string(i18n::translate("No local network now: it starts when the computer joins one.")),
                true};
        case Kind::PortBusy:
            return {
                i18n::format_named(i18n::translate("Port {port} is used by another program: choose another."),
                                   {{"port", std::to_string(st.port)}}),
                true};
        // A failure without details still gives the sentence, with nothing in place of the error.
        case Kind::Failed:
            return {
                i18n::format_named(i18n::translate("It could not start: {error}"),
                                   {{"error", st.failure ? remote::start_failure_text(*st.failure) : ""}}),
                true};
        case Kind::Off:
            break;
    }
    return {std::string(i18n::translate("Off: nothing on the network can reach KZO.")), false};
}

std::string device_time_text(std::int64_t seconds, const model::Regional& regional) {
    // Zero means the time is unknown; without this test it would be formatted as a date in 1970. A
    // time that cannot be converted gives an empty text too.
    if (seconds == 0) return {};
    const std::optional<LocalDateTime> local = date_time_cell(seconds);
    if (!local) return {};
    return model::format_date_time(effective_regional(regional), local->date, local->seconds);
}

std::vector<std::vector<std::string>> device_rows(const std::vector<model::Device>& devices,
                                                  const model::Regional& regional) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(devices.size());
    for (const model::Device& d : devices)
        rows.push_back({d.name, device_time_text(d.added, regional), device_time_text(d.seen, regional)});
    return rows;
}

PairingWindowView pairing_window_view(std::vector<std::string> addresses,
                                      const remote::PairingView& pairing) {
    PairingWindowView view;
    view.addresses = std::move(addresses);
    // Without a code, `seconds_left` stays 0. The cast drops fractions, so 59.9 seconds show as
    // 59, and a code in its last second shows 0 while it still works.
    if (pairing.code) {
        view.code = pairing.code->first;
        view.seconds_left = std::chrono::duration_cast<std::chrono::seconds>(pairing.code->second).count();
    }
    view.paired = pairing.paired;
    return view;
}

// Without an address there is no link, even if a code exists. The code goes behind "#", a part
// browsers do not send with the request.
std::string pairing_link(const PairingWindowView& view) {
    if (view.addresses.empty()) return {};
    std::string link = view.addresses.front();
    if (view.code) link += "#pair=" + *view.code;
    return link;
}

std::string grouped_code(std::string_view code) {
    // Up to four characters stay as they are, so no space is left hanging at the end.
    if (code.size() <= 4) return std::string(code);
    return std::string(code.substr(0, 4)) + " " + std::string(code.substr(4));
}

std::string time_left_text(std::int64_t seconds) {
    // A negative time would print a minus sign among the seconds, such as "0:-5". Minutes are not
    // folded into hours: 3600 gives "60:00".
    seconds = std::max<std::int64_t>(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// The 6 is the quiet zone, 3 modules on either side. Example: 25 modules make 31 across, 180 / 31
// is floored to 5 points a module, the side is 155, and centring gives left 102.5 and top 68.5,
// rounded to 103 and 69. Whole-point modules and corners keep the squares equally wide.
QrPlacement qr_placement(int modules) {
    constexpr float kBox = 180, kLeft = 90, kTop = 56;
    const int across = std::max(modules, 0) + 6;
    QrPlacement p;
    p.module = std::max(1.0f, std::floor(kBox / static_cast<float>(across)));
    p.side = static_cast<float>(across) * p.module;
    p.left = std::round(kLeft + kBox / 2 - p.side / 2);
    p.top = std::round(kTop + kBox / 2 - p.side / 2);
    return p;
}

}  // namespace kzo::app
