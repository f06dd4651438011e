/*
 * Copies settings into the state of the small option dialogs, checks what was typed, and writes
 * accepted values back into the settings passed in. Edits of the login and exception lists first
 * try the position they began at, then search for the entry, and append when it is gone, so a list
 * changed in the meantime doesn't get the wrong entry overwritten. The functions hold no state
 * between calls.
 */
#include "app/core/view/options/subwindow_apply.hpp"

#include <algorithm>

#include "app/core/view/jobs/archive_records.hpp"
#include "app/core/view/options/options_copy.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::string trimmed(std::string_view text) {
    return std::string(platform::trim_unicode_space(text));
}

// "+"? then digits only, as a 32-bit count; none otherwise.
std::optional<std::uint64_t> typed_count(std::string_view text) {
    // One sign at most is taken off: "+8" gives 8, while "+", "++8" and "-1" give none.
    if (text.starts_with('+')) text.remove_prefix(1);
    // The empty check is needed because all_of holds for an empty text.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return read_unsigned(text, UINT32_MAX);
}

}  // namespace

DnsDialogState dns_dialog_state(const model::Settings& settings) {
    DnsDialogState s;
    s.provider = settings.dns_provider;
    s.servers = settings.dns_servers;
    s.tls_name = settings.dns_tls_name;
    s.doh_url = settings.dns_doh_url;
    s.nextdns_id = settings.dns_nextdns_id;
    s.fallback = settings.dns_fallback;
    // Only 0 is replaced here. Another stored value, say 7, stays in the state and is turned into
    // 3 by dns_fields.
    s.mode = settings.dns_mode == 0 ? 3 : settings.dns_mode;
    return s;
}

engine::DnsFields dns_fields(const DnsDialogState& state) {
    // Any other way shows, and is checked, as DNS over HTTPS.
    const std::uint8_t mode = state.mode >= 1 && state.mode <= 3 ? state.mode : 3;
    // Filled by position, so the order must follow the members of engine::DnsFields; most are
    // texts, and a swap could still compile.
    return {mode,          state.provider,   state.servers, state.tls_name,
            state.doh_url, state.nextdns_id, state.fallback};
}

void apply_dns_fields(model::Settings& settings, DnsDialogState& state) {
    // The way shown: a stored value out of range showed, and is kept, as DNS over HTTPS.
    settings.dns_mode = dns_fields(state).mode;
    settings.dns_provider = state.provider;
    settings.dns_servers = trimmed(state.servers);
    settings.dns_tls_name = trimmed(state.tls_name);
    settings.dns_doh_url = trimmed(state.doh_url);
    settings.dns_nextdns_id = platform::to_ascii_lower(platform::trim_unicode_space(state.nextdns_id));
    settings.dns_fallback = state.fallback;
    // Drops this dialog's share of the slot; a test still running keeps the slot alive through its
    // own pointer.
    state.test.reset();
}

LoginDialogState new_login_state() {
    return {};
}

LoginDialogState edit_login_state(const model::Settings& settings, std::size_t row) {
    // A row past the end opens as a new login, with neither `row` nor `began`, so its OK appends.
    if (row >= settings.site_logins.size()) return {};
    const model::SiteLogin& entry = settings.site_logins[row];
    return {row, entry, entry.site, entry.user, entry.password};
}

bool login_acceptable(const LoginDialogState& state) {
    return !platform::trim_unicode_space(state.site).empty();
}

void apply_site_login(model::Settings& settings, const LoginDialogState& state) {
    model::SiteLogin entry{trimmed(state.site), state.user, state.password};
    std::vector<model::SiteLogin>& list = settings.site_logins;
    if (state.row && state.began) {
        std::optional<std::size_t> at;
        // The whole entry is compared, password included. If the same site's login was changed
        // elsewhere it no longer matches, and the edit is appended beside it.
        if (*state.row < list.size() && list[*state.row] == *state.began) {
            at = *state.row;
        } else if (const auto it = std::ranges::find(list, *state.began); it != list.end()) {
            at = static_cast<std::size_t>(it - list.begin());
        }
        if (at) {
            list[*at] = std::move(entry);
            return;
        }
    }
    list.push_back(std::move(entry));
}

// Bends the text into range: with `most` at 32, "0" and "abc" give 1 and "50" gives 32. `most`
// must be at least 1, as std::clamp needs its lower bound not above its upper.
std::uint32_t exception_connections(std::string_view text, std::uint32_t most) {
    const std::uint64_t n = typed_count(text).value_or(1);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, most));
}

// Refuses what exception_connections would bend: with `most` at 32, "0", "33" and "abc" all fail
// here, so a count that passes is stored as typed.
bool exception_acceptable(std::string_view server, std::string_view connections, std::uint32_t most) {
    const auto n = typed_count(connections);
    return !platform::trim_unicode_space(server).empty() && n && *n >= 1 && *n <= most;
}

void apply_exception(model::Settings& settings, std::optional<std::size_t> row, std::string_view began,
                     std::string_view server, std::string_view connections, std::uint32_t most) {
    model::ConnException entry{trimmed(server), exception_connections(connections, most)};
    auto& list = settings.conn_exceptions;
    // Only the server name is compared, exactly and with case, so an entry whose count changed in
    // the meantime is still replaced.
    if (row && *row < list.size() && list[*row].first == began) {
        list[*row] = std::move(entry);
        return;
    }
    // Only an edit searches by name. A new entry skips this and is appended even when the server
    // is already listed.
    if (row) {
        const auto it = std::ranges::find_if(list, [&](const auto& e) { return e.first == began; });
        if (it != list.end()) {
            *it = std::move(entry);
            return;
        }
    }
    list.push_back(std::move(entry));
}

void apply_archive_passwords(model::Settings& settings, std::string_view text) {
    std::string joined;
    for (const std::string& line : password_lines(text)) {
        // The line break goes before each line but the first, so the stored text has none at its
        // end.
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    settings.archive_passwords = std::move(joined);
}

std::vector<std::string> nonblank_trimmed_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The bound includes the text's end: for "a\n" a last, empty line is read at index 2 and
    // dropped, and the step past it ends the loop. A CR before the break goes with the trim.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (const std::string_view line = platform::trim_unicode_space(text.substr(at, end - at));
            !line.empty())
            lines.emplace_back(line);
        at = end + 1;
    }
    return lines;
}

ProgressChoice progress_choice(bool show, bool minimized) {
    if (!show) return ProgressChoice::Hidden;
    return minimized ? ProgressChoice::Minimized : ProgressChoice::Normal;
}

// Not a full inverse of progress_choice: hidden with minimized on goes in as {false, true} and
// comes back as {false, false}.
std::pair<bool, bool> progress_switches(ProgressChoice choice) {
    return {choice != ProgressChoice::Hidden, choice == ProgressChoice::Minimized};
}

}  // namespace kzo::app
