/*
 * Turns the parsed options of a download command into what the engine takes: request headers,
 * download options, proxy, DNS, adapter and expected checksum. The choices are layered, and the
 * order matters: cli_download_options starts from the saved settings, apply_command_network lays
 * the command's own choices over them, and apply_site_rules then sets the connection count and
 * adds what the matching site rule asks for. Saved settings are copied before they are changed, so
 * one command's overrides stay its own. Input that cannot become a valid header comes back as a
 * CommandFailure.
 */
#include "cli/download_request.hpp"

#include <asio/ip/tcp.hpp>

#include <array>
#include <charconv>
#include <chrono>
#include <istream>
#include <iterator>

#include "cli/command_settings.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/header_fields.hpp"
#include "engine/sites/site_addresses.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/text/text.hpp"

namespace kzo::cli {
namespace {

using net::has_header;
using net::put_header;
using net::valid_header_name;
using net::valid_header_value;

// Both checks come before the header is put, so a refused pair leaves `headers` as it was.
std::expected<void, CommandFailure> put_checked(net::HeaderPairs& headers, std::string_view name,
                                                std::string_view value) {
    if (!valid_header_name(name))
        return std::unexpected(
            CommandFailure::ordinary(std::string(i18n::translate("invalid HTTP header name"))));
    if (!valid_header_value(value))
        return std::unexpected(
            CommandFailure::ordinary(std::string(i18n::translate("failed to parse header value"))));
    put_header(headers, std::string(name), std::string(value));
    return {};
}

std::string trimmed(std::string_view text) {
    return std::string(platform::trim_unicode_space(text));
}

engine::HashAlgo engine_algorithm(ExpectedChecksum::Algorithm a) {
    switch (a) {
        case ExpectedChecksum::Algorithm::Crc32:
            return engine::HashAlgo::Crc32;
        case ExpectedChecksum::Algorithm::Md5:
            return engine::HashAlgo::Md5;
        case ExpectedChecksum::Algorithm::Sha1:
            return engine::HashAlgo::Sha1;
        case ExpectedChecksum::Algorithm::Sha256:
            return engine::HashAlgo::Sha256;
        case ExpectedChecksum::Algorithm::Sha512:
            return engine::HashAlgo::Sha512;
    }
    // Reached only by a value outside the enumerators above; the switch has no default, so
    // compilers can warn when an algorithm is added without a case.
    return engine::HashAlgo::Sha256;
}

// Returns a reference, to the network's settings or to defaults that live as long as the process.
// Callers that change anything must copy it first.
const engine::NetworkOptions& settings_of(const CliNetwork& network) {
    static const engine::NetworkOptions kDefaults;
    return network.settings ? *network.settings : kDefaults;
}

// The command's own proxy applies to every site.
void drop_rule_proxies(engine::NetworkOptions& options) {
    // Only the proxy fields are cleared; the rest of each rule, such as its connection count,
    // still applies. The list is edited in place, so pass a copy of the settings.
    for (auto& rule : options.site_rules) {
        rule.proxy.reset();
        rule.proxy_user.clear();
        rule.proxy_pass.clear();
    }
}

// An adapter of "any" (or blank) binds none.
net::AdapterBinding command_adapter(std::string_view adapter) {
    const std::string_view name = platform::trim_unicode_space(adapter);
    if (name.empty() || platform::equal_ignoring_ascii_case(name, "any")) return net::AdapterBinding::none();
    // The name is matched against the adapters present at the moment of the call.
    return net::resolve_adapter(name, net::list_adapters());
}

}  // namespace

// Works in the order header texts, referer and user agent, cookie, and stops at the first bad one
// without returning a partial list. `in` is read only when the cookie is exactly "-".
std::expected<net::HeaderPairs, CommandFailure> build_request_headers(
    const std::vector<std::string>& header_texts, const std::optional<std::string>& referer,
    const std::optional<std::string>& user_agent, const std::optional<std::string>& cookie,
    std::istream& in) {
    net::HeaderPairs headers;
    for (const auto& text : header_texts) {
        // Only the first colon splits, so values may hold more of them: "X-Time: 10:30" gives the
        // name "X-Time" and the value "10:30".
        const auto colon = text.find(':');
        if (colon == std::string::npos)
            return std::unexpected(CommandFailure::ordinary(i18n::format_named(
                i18n::translate("header `{header}` needs `Name: value`"), {{"header", text}})));
        auto put = put_checked(headers, trimmed(std::string_view(text).substr(0, colon)),
                               trimmed(std::string_view(text).substr(colon + 1)));
        if (!put) return std::unexpected(std::move(put.error()));
    }
    // The dedicated options win over a --header of the same name, whatever their order.
    const std::pair<std::string_view, const std::optional<std::string>*> named[] = {
        {"referer", &referer}, {"user-agent", &user_agent}};
    for (const auto& [name, value] : named) {
        if (!*value) continue;
        std::string v = trimmed(**value);
        // A blank option counts as not given, so a --header of the same name stays in force.
        if (v.empty()) continue;
        auto put = put_checked(headers, name, v);
        if (!put) return std::unexpected(std::move(put.error()));
    }
    if (cookie) {
        std::string text = *cookie;
        // Compared before trimming: " - " with spaces is not a request to read the input but is
        // sent as the cookie "-".
        if (text == "-") {
            // Reads to the end of the stream, so at a terminal the command waits until the input
            // is closed.
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad() || !platform::is_valid_utf8(text)) {
                const std::string_view cause =
                    in.bad() ? "the read failed" : "stream did not contain valid UTF-8";
                return std::unexpected(CommandFailure::ordinary(
                    std::string(i18n::translate("reading cookie from standard input")),
                    {std::string(i18n::translate(cause))}));
            }
        }
        // Also removes the newline that piped text usually ends with, before the value is checked
        // as a header.
        text = trimmed(text);
        // A blank cookie, typed or read, adds no header and is no error.
        if (!text.empty()) {
            auto put = put_checked(headers, "cookie", text);
            if (!put) return std::unexpected(std::move(put.error()));
        }
    }
    return headers;
}

// The base that the other steps build on, so it must come first: a later call would replace the
// command's proxy, DNS and site choices with a new set of options.
engine::DownloadOptions cli_download_options(const CliNetwork& network, std::uint32_t connection_limit) {
    // The settings' connection choices as start-up derived them (defaults when it did not).
    engine::DownloadOptions options = engine::download_options_from(settings_of(network));
    // Replaces the connection count from the settings; apply_site_rules may set it again once the
    // address is known.
    options.connections = connection_limit;
    // File hosts' pages are followed to their files, as in the app.
    options.site_handlers = engine::sites::make_site_handlers(engine::sites::SiteAddresses{});
    // What the site sets on one connection goes with the requests of the others.
    options.cookie_jar = std::make_shared<net::CookieJar>();
    // A test of a failure line shortens the pauses between the retries, never their number.
    if (const auto delay = platform::test_hook("KZO_TEST_RETRY_DELAY_MS")) {
        unsigned ms = 0;
        const auto [end, error] = std::from_chars(delay->data(), delay->data() + delay->size(), ms);
        // The whole text must be a number: "200" sets 200 ms, while "200ms" stops at the "m" and
        // leaves the delay unchanged.
        if (error == std::errc{} && end == delay->data() + delay->size())
            options.retry_delay = std::chrono::milliseconds(ms);
    }
    return options;
}

engine::Saved expected_checksum_record(const ExpectedChecksum& checksum) {
    engine::Saved saved;
    saved.algo = engine_algorithm(checksum.algorithm);
    saved.value.assign(checksum.digest.begin(), checksum.digest.end());
    // Marks the checksum as the user's own.
    saved.origin = engine::HashOrigin::User;
    return saved;
}

// The first two forms return at once; only an address goes on to the manual proxy below, whose
// user and password stay at their defaults when no login was given.
net::ProxyConfig engine_proxy(const ProxyChoice& choice) {
    switch (choice.form) {
        case ProxyChoice::Form::None:
            return net::NoProxy{};
        case ProxyChoice::Form::System:
            return net::SystemProxy{};
        case ProxyChoice::Form::Address:
            break;
    }
    net::ManualProxy proxy;
    proxy.url = choice.address;
    if (choice.login) {
        proxy.user = choice.login->user;
        proxy.password = choice.login->password;
    }
    return proxy;
}

net::DnsChoice engine_dns(const DnsChoice& choice) {
    // The system's DNS is the engine's default choice, so nothing else in `choice` is looked at.
    if (choice.way == DnsChoice::Way::System) return net::DnsChoice{};
    // The command's DNS never falls back to the system's.
    if (choice.provider) {
        if (const net::DnsProvider* provider = net::find_dns_provider(*choice.provider)) {
            // System has already returned above, so what is neither Plain nor Tls here is Https.
            const net::DnsWay way = choice.way == DnsChoice::Way::Plain ? net::DnsWay::Plain
                                    : choice.way == DnsChoice::Way::Tls ? net::DnsWay::Tls
                                                                        : net::DnsWay::Https;
            // Named as the command gave it ("Quad9 (tls)").
            net::DnsChoice preset = net::dns_preset(*provider, way, {}, false);
            // The preset comes with a name of its own, so the label has to be set after it is
            // made.
            preset.name = net::DnsName::named(choice.label);
            return preset;
        }
    }
    net::DnsChoice out;
    out.name = net::DnsName::named(choice.label);
    // From here on the command's own addresses are used: one HTTPS address, or a list of servers.
    if (choice.way == DnsChoice::Way::Https) {
        out.kind = net::HttpsDns{choice.https_address, {}};
        return out;
    }
    std::vector<asio::ip::tcp::endpoint> servers;
    for (const auto& server : choice.servers) {
        std::error_code ec;
        // The form with an error code does not throw; an entry that is not an IP address is left
        // out of the list.
        auto ip = asio::ip::make_address(server.ip, ec);
        if (!ec) servers.emplace_back(ip, server.port);
    }
    out.kind = net::PlainDns{std::move(servers)};
    return out;
}

// An option that was not given leaves the settings' choice alone. That differs from a proxy given
// as None, which puts NoProxy over a proxy from the settings.
void apply_command_network(engine::DownloadOptions& options, const std::optional<ProxyChoice>& proxy,
                           const std::optional<DnsChoice>& dns, const std::optional<std::string>& adapter) {
    if (proxy) options.connection.proxy = engine_proxy(*proxy);
    if (dns) options.connection.dns = engine_dns(*dns);
    if (adapter) options.connection.adapter = command_adapter(*adapter);
}

// Gives whole settings where apply_command_network edits a download's options. It therefore has to
// clear the proxies of the site rules too, or a matching rule could bring back a proxy the command
// replaced.
engine::NetworkOptions command_network_options(const CliNetwork& network,
                                               const std::optional<ProxyChoice>& proxy,
                                               const std::optional<std::string>& adapter) {
    // A copy, because the reference may be to the shared defaults.
    engine::NetworkOptions options = settings_of(network);
    if (proxy) {
        options.proxy = engine_proxy(*proxy);
        drop_rule_proxies(options);
    }
    if (adapter) options.adapter = command_adapter(*adapter);
    return options;
}

model::SiteSettings cli_site_settings(const CliNetwork& network, std::string_view address, bool own_proxy) {
    engine::NetworkOptions options = settings_of(network);
    // Done before the lookup, so the settings found for the address carry no proxy from a rule.
    if (own_proxy) drop_rule_proxies(options);
    return model::site_settings_for(options.site_rules, options.conn_exceptions, address);
}

void apply_site_rules(const model::SiteSettings& site, std::optional<std::uint32_t> limit,
                      net::HeaderPairs& extra_headers, engine::DownloadOptions& options) {
    // The command's limit wins over the site's, and the site's over the default.
    std::uint32_t connections = limit ? *limit : site.connections.value_or(kDefaultConnections);
    // Keeps the count between 1 and kMostConnections whichever source it came from: a limit of 0
    // becomes 1, and one above the top becomes the top.
    if (connections == 0) connections = 1;
    if (connections > kMostConnections) connections = kMostConnections;
    options.connections = connections;

    // Takes the headers and options by reference, so call this before either is moved into the
    // download task.
    engine::apply_site_settings(site, extra_headers, options);
}

}  // namespace kzo::cli
