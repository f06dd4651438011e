#pragma once
// What the Options window's sub-windows edit and how their OK writes it into the window's working copy of
// the settings: the DNS fields, one site login, one per-server connections count, the archive passwords,
// the addresses left to the browser and the progress window's choice. Nothing here saves a file;
// the Options window's own OK does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/view/options/dns_test.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The DNS servers window's fields; the test slot is shared with the test's thread.
struct DnsDialogState {
    std::string provider, servers, tls_name, doh_url, nextdns_id;
    std::shared_ptr<DnsTestSlot> test;
    bool fallback = false;
    std::uint8_t mode = 3;  // 1 plain DNS, 2 DNS over TLS, 3 DNS over HTTPS
    bool operator==(const DnsDialogState&) const = default;
};

// Copies of the six DNS keys; the system's DNS (0) opens on DNS over HTTPS.
DnsDialogState dns_dialog_state(const model::Settings& settings);
// The fields as the DNS choice reads them.
engine::DnsFields dns_fields(const DnsDialogState& state);
// OK: the texts trimmed, the NextDNS id lower-cased, the test's handle released.
void apply_dns_fields(model::Settings& settings, DnsDialogState& state);

// One site login being made or edited; an edit keeps the entry it began from.
struct LoginDialogState {
    std::optional<std::size_t> row;
    std::optional<model::SiteLogin> began;
    std::string site, user, password;
    bool operator==(const LoginDialogState&) const = default;
};

LoginDialogState new_login_state();
LoginDialogState edit_login_state(const model::Settings& settings, std::size_t row);
// The site trimmed, at least one character left.
bool login_acceptable(const LoginDialogState& state);
// OK: the site trimmed, user and password as typed; an edit replaces the entry it began from where it now
// is (its old place first), a new login or an entry gone meanwhile is appended.
void apply_site_login(model::Settings& settings, const LoginDialogState& state);

// The per-server count as OK stores it: "+"? digits, else 1; within 1 to `most`.
std::uint32_t exception_connections(std::string_view text, std::uint32_t most);
// The Exception window's OK check: a server and a count from 1 to `most` as typed.
bool exception_acceptable(std::string_view server, std::string_view connections, std::uint32_t most);
// OK: [server trimmed, count] replaces the entry at `row` while that still holds `began`'s server, else
// (a new one, or a list changed meanwhile) it is appended.
void apply_exception(model::Settings& settings, std::optional<std::size_t> row, std::string_view began,
                     std::string_view server, std::string_view connections, std::uint32_t most);

// OK: the passwords' distinct non-blank lines (CR LF read as LF), unchanged, one a line.
void apply_archive_passwords(model::Settings& settings, std::string_view text);
// The text's lines (CR LF read as LF), each trimmed of white space, empty ones dropped; repeats kept.
std::vector<std::string> nonblank_trimmed_lines(std::string_view text);

// The progress window's three choices and the two switches each stands for.
enum class ProgressChoice : std::uint8_t { Normal, Minimized, Hidden };
ProgressChoice progress_choice(bool show, bool minimized);
// {show, minimized}: "Don't show" clears the minimized switch too.
std::pair<bool, bool> progress_switches(ProgressChoice choice);

}  // namespace kzo::app
