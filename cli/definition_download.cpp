// `get` and `resume`, which download in this process, and the download options other subcommands share.
#include "cli/definition_builder.hpp"

namespace kzo::cli::detail {

// These shared texts are const pointers, which C++ would keep private to this file; the extern
// declarations in the included header are what let other definition files use kProxyHelp and the
// rest.
const char* const kProxyHelp =
    "The proxy for this run, instead of the app's Options → Proxy / Socks: \"none\", \"system\" (the "
    "HTTPS_PROXY / "
    "HTTP_PROXY / ALL_PROXY variables, else the system's settings), or an address: http://host:port, "
    "https://, "
    "socks5://, socks5h:// (the proxy looks the names up), socks4://, socks4a://. A login: the user name in "
    "the "
    "address (socks5://ann@host:1080) and the password in KZO_PROXY_PASSWORD, never on the command line";
const char* const kRefererHelp =
    "The page's address (Referer header), for links that need one or an expired link's renewal";
const char* const kUserAgentHelp = "The User-Agent header to send with download requests";
const char* const kCookieHelp =
    "The Cookie header to send with download requests. A cookie on the command line ends up in the shell's "
    "history; \"-\" reads it from standard input instead";
const char* const kChecksumHelp =
    "The finished file must have this hash: hex MD5 / SHA-1 / SHA-256 / SHA-512 / CRC32, optionally named "
    "(\"sha256:…\")";
// The range is only prose here. It is enforced in connections_check and again in
// read_connection_fields, so a new limit has to be written in all three places.
const char* const kConnectionsHelp =
    "Maximum connections (1 to 128). Default: the app's exception for the address's site (Options → "
    "Connection), "
    "else 8";
const char* const kDnsHelp =
    "The DNS that looks the names up, instead of the app's Options → Connection → DNS: \"system\"; a service "
    "and "
    "how to ask it, \"cloudflare-https\", \"quad9-tls\", \"google-plain\", \"adguard-https\", "
    "\"nextdns-tls\"; DNS "
    "servers' addresses, \"9.9.9.9,149.112.112.112\"; or a DNS-over-HTTPS address, "
    "\"https://dns.example.net/dns-query\". No falling back to the system's DNS";
const char* const kCategoryHelp =
    "A category for the download (e.g. \"Compressed\", \"Documents\", \"Music\", \"Programs\", \"Video\")";

namespace {

constexpr const char* kAdapterHelp =
    "The network adapter every connection goes through, instead of the app's Options → Proxy / Socks → "
    "Network "
    "adapter: its name (\"Ethernet\", \"wg0\") or one of its addresses (\"any\": none). When it isn't there "
    "or has "
    "no address, nothing is sent and the download fails";
constexpr const char* kResumeAdapterHelp =
    "The network adapter every connection goes through: its name (\"Ethernet\", \"wg0\") or one of its "
    "addresses. "
    "When it isn't there or has no address, nothing is sent and the download fails";

// The bounds must stay equal to those in read_connection_fields, which parses the text a second
// time. If only this check were widened to 256, `-c 200` would pass here and then end the program
// in accepted().
CLI::Validator connections_check() {
    return value_check([](const std::string& t) { return parse_ranged_arg(t, 1, 128); });
}

void add_headers(Builder& b, SubcommandParts& s, const char* sample) {
    std::string help =
        std::string("Extra request header, e.g. \"") + sample +
        "\" (repeatable). The app's site rules for the address add theirs to those not given here";
    // TakeAll keeps the values of repeated options, so `-H "A: 1" -H "B: 2"` leaves two headers
    // for Matches::all to return.
    b.option(s, "headers", "-H,--header", "HEADERS", help)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The ids given here are the keys read_connection_fields looks up, so an id is changed in both or
// in neither. `resume` selects only the sample header and the adapter text; names and checks are
// the same for both subcommands.
void add_connection_options(Builder& b, SubcommandParts& s, bool resume) {
    b.option(s, "connections", "-c,--connections", "CONNECTIONS", kConnectionsHelp)
        ->check(connections_check());
    add_headers(b, s, resume ? "Cookie: id=1" : "Referer: https://example.com/page");
    b.option(s, "referer", "-r,--referer", "REFERER", kRefererHelp);
    // The alias is filed under the id of the visible option, so the reader asks for `referer`
    // whichever spelling was typed. Giving both spellings is what check_spellings refuses.
    b.hidden_alias(s, "referer", "--referrer");
    b.option(s, "user_agent", "--user-agent", "USER_AGENT", kUserAgentHelp);
    b.hidden_alias(s, "user_agent", "--ua");
    b.option(s, "cookie", "--cookie", "COOKIE", kCookieHelp);
    b.hidden_alias(s, "cookie", "--cookies");
    // value_check uses the parser only for its verdict: the parsed checksum is dropped, and
    // read_connection_fields parses the text again.
    b.option(s, "checksum", "--checksum", "CHECKSUM", kChecksumHelp)
        ->check(value_check([](const std::string& t) { return parse_checksum_arg(t); }));
    b.option(s, "dns", "--dns", "DNS", kDnsHelp)->check(value_check([](const std::string& t) {
        return parse_dns_arg(t);
    }));
    b.option(s, "adapter", "--adapter", "ADAPTER", resume ? kResumeAdapterHelp : kAdapterHelp);
}

void add_proxy(Builder& b, SubcommandParts& s) {
    b.option(s, "proxy", "--proxy", "PROXY", kProxyHelp)->check(value_check([](const std::string& t) {
        return parse_proxy_arg(t);
    }));
}

// T is Get or Resume, which must both have members of these names. The accepted() calls rely on
// the checks set in add_connection_options having run on the same text.
template <class T>
void read_connection_fields(const Matches& m, T& out) {
    // No default is registered for this option, so without `-c` the field keeps its initial value
    // instead of a made-up number.
    if (auto v = m.one("connections"))
        out.connections = static_cast<std::uint32_t>(accepted(parse_ranged_arg(*v, 1, 128), "connections"));
    out.headers = m.all("headers");
    out.referer = m.one("referer");
    out.user_agent = m.one("user_agent");
    out.cookie = m.one("cookie");
    if (auto v = m.one("checksum")) out.checksum = accepted(parse_checksum_arg(*v), "checksum");
    if (auto v = m.one("dns")) out.dns = accepted(parse_dns_arg(*v), "dns");
    out.adapter = m.one("adapter");
}

}  // namespace

void add_download_subcommand(Builder& b) {
    auto& s = b.subcommand("get", "Download a URL. Ctrl+C pauses; continue later with `resume`");
    b.positional(s, "url", "URL", "The address to download (http or https)")
        ->required()
        ->check(value_check([](const std::string& t) { return parse_url_arg(t); }));
    // The default lets the reader use must() for the folder: `get URL` without `-o` yields `.`,
    // the current directory.
    b.option(s, "output", "-o,--output", "OUTPUT",
             "Folder to save into (name from the server), or a file path ending in a name")
        ->default_str(".");
    add_connection_options(b, s, false);
    add_proxy(b, s);
    b.flag(s, "direct", "--direct",
           "Download the address itself, never through a debrid account. Without it, a link from a file host "
           "that an "
           "account in the app's Options → Accounts takes goes through that account, as in the app");
}

void add_resume_subcommand(Builder& b) {
    auto& s =
        b.subcommand("resume", "Continue a paused or interrupted download from its `.kzo.json` state file");
    b.positional(s, "state", "STATE", "The `<file>.kzo.json` next to the unfinished download")->required();
    add_connection_options(b, s, true);
    b.flag(s, "direct", "--direct",
           "Continue from the address itself, never through a debrid account (see `get`)");
    add_proxy(b, s);
}

// Returns an empty optional for a name that belongs to another group, so a caller can go on to the
// next reader.
std::optional<CliCommand> read_download_subcommand(const std::string& name, const Matches& m) {
    if (name == "get") {
        Get g;
        // must() relies on the required mark set in add_download_subcommand, and accepted() on the
        // check there using the same parse_url_arg. Dropping either one would turn a user's
        // mistake into a failure of the program.
        g.url = accepted(parse_url_arg(m.must("url")), "url");
        g.output = m.must("output");
        read_connection_fields(m, g);
        g.proxy = read_proxy(m);
        g.direct = m.flag("direct");
        return g;
    }
    if (name == "resume") {
        Resume r;
        r.state = m.must("state");
        read_connection_fields(m, r);
        r.direct = m.flag("direct");
        r.proxy = read_proxy(m);
        return r;
    }
    return std::nullopt;
}

}  // namespace kzo::cli::detail
