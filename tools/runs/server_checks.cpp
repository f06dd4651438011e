/*
 * Moves yt-dlp formats away from media servers that do not accept a connection.
 * check_format_servers collects the hosts in the information, adds the sibling hosts named in
 * their addresses, and probes them by TCP on a few threads. For a format whose host failed while a
 * sibling connected, a real request to a sibling must be answered with 2xx before the address is
 * changed; without such an answer the format is taken out. The edits are made on a copy of the
 * format list that replaces the original at the end, so an early return leaves the information as
 * it was.
 */
#include "tools/runs/server_checks.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <asio/ip/tcp.hpp>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include "engine/net/dns/dns_lookup.hpp"
#include "engine/task/one_off_client.hpp"
#include "ipc/form_encoding.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/runs/format_labels.hpp"
#include "tools/runs/service_hosts.hpp"

namespace kzo::tools {

namespace {

// One format on an unreachable server. The index counts in the list after the m3u8 entries are
// gone, and an empty `to` means that no sibling answered, so the format is to be left out.
struct FormatSwitch {
    std::string from;
    std::size_t index = 0;
    std::optional<std::string> to;
};

// Everything one call shares with its probe threads and its confirming requests.
struct CheckContext {
    // References to the caller's objects and to the local runtime: the context must not outlive
    // the call that made it.
    const std::set<std::string>& excluded;
    const ServerCheckSetup& setup;
    platform::Runtime& runtime;
    std::shared_ptr<engine::DownloadClient> client;  // the confirming requests'; may be absent
    asio::any_io_executor client_strand;             // where the client and its exchanges run
    bool stopped() const { return setup.stop_asked && setup.stop_asked(); }
};

void visit(const json::Value& value, const std::string& domain, std::map<std::string, std::string>& found) {
    if (const std::string* s = value.if_string()) {
        auto url = net::Url::parse(*s);
        if (!url || !url->host().ends_with(domain) || !url->query()) return;
        auto pairs = ipc::form_pairs(*url->query());
        // emplace keeps the first address found for a host, and the "mn" parameter is required
        // because server_alternatives builds the siblings from it.
        if (std::any_of(pairs.begin(), pairs.end(), [](const ipc::FormPair& p) { return p.key == "mn"; }))
            found.emplace(url->host(), *s);
    } else if (const json::Elements* items = value.if_array()) {
        for (const json::Value& v : *items) visit(v, domain, found);
    } else if (const json::Members* members = value.if_object()) {
        std::vector<const json::Member*> sorted;
        for (const json::Member& m : *members) sorted.push_back(&m);
        // Walking the members in key order means that the address kept for a host does not hang on
        // the order in which the object lists its keys. Sorting pointers leaves the information
        // itself untouched.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
        for (const json::Member* m : sorted) visit(m->value, domain, found);
    }
}

// The socket leaves from the chosen adapter's address of the destination's family; a destination on this
// computer only when the adapter is marked for it. False when the adapter cannot reach the address.
bool bind_to_adapter(int fd, const net::AdapterBinding& binding, const asio::ip::address& destination) {
    const net::BoundAdapter* bound = binding.as_bound();
    if (!bound) return binding.is_none();  // a chosen adapter that is not connected reaches nothing
    // True without a bind: the connection to this computer goes out with the source address the
    // system picks.
    if (destination.is_loopback() && !bound->keep_loopback) return true;
    if (destination.is_v4()) {
        if (!bound->ipv4) return false;
        asio::ip::tcp::endpoint local(*bound->ipv4, 0);
        return ::bind(fd, local.data(), static_cast<socklen_t>(local.size())) == 0;
    }
    if (!bound->ipv6) return false;
    asio::ip::address_v6 v6 = *bound->ipv6;
    // A link-local address has meaning only on its own link, so the system needs the adapter's
    // index to know which one is meant.
    if (v6.is_link_local()) v6.scope_id(bound->index);
    asio::ip::tcp::endpoint local(v6, 0);
    return ::bind(fd, local.data(), static_cast<socklen_t>(local.size())) == 0;
}

// A TCP connection to the address within the limit; no data is sent.
bool connects(const asio::ip::address& address, const net::AdapterBinding& binding, std::uint16_t port,
              std::chrono::milliseconds limit) {
    if (address.is_unspecified()) return false;
    asio::ip::tcp::endpoint endpoint(address, port);
    // Non-blocking, so that connect returns at once and poll can hold the wait to the limit; a
    // blocking connect would wait as long as the system does.
    int fd = ::socket(address.is_v4() ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = false;
    if (bind_to_adapter(fd, binding, address)) {
        connected = ::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(limit.count())) == 1) {
                // poll also reports a refused connection as ready, so the socket's own error
                // decides: 0 means connected.
                int error = 0;
                socklen_t length = sizeof(error);
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
        }
    }
    ::close(fd);
    return connected;
}

// The name is looked up through the run's DNS choice and the adapter's filter, then each address tried;
// the addresses when one connected.
std::optional<net::IpList> tcp_reachable(const CheckContext& context, const std::string& name) {
    // An excluded name is not even looked up and counts as unreachable. That keeps it from being
    // picked as a sibling and lets formats on it be moved away.
    if (context.excluded.contains(name) || context.stopped()) return std::nullopt;
    const net::ConnectionSettings& c = context.setup.connection;
    auto looked = context.runtime.run_on_this_thread(
        net::dns_for_host(context.runtime, c.dns, name, context.setup.port, {}, c.adapter));
    if (!looked || !*looked) return std::nullopt;
    for (const asio::ip::address& address : **looked) {
        if (context.stopped()) return std::nullopt;
        // The limit applies to each address: with three that do not answer, one name can take
        // three times the limit. All the addresses looked up are returned, not just the one that
        // connected.
        if (connects(address, c.adapter, context.setup.port, context.setup.connect_limit)) return **looked;
    }
    return std::nullopt;
}

// At most `most_threads` probes at once; every name gets an answer. The reachable names with their addresses.
std::map<std::string, net::IpList> probe_all(const CheckContext& context,
                                             const std::vector<std::string>& names) {
    // One slot for each name, written by the one thread that drew its index, so the slots need no
    // lock; they are read after the joins.
    std::vector<std::optional<net::IpList>> answers(names.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < names.size();)
            answers[i] = tcp_reachable(context, names[i]);
    };
    std::vector<std::thread> threads;
    // No more threads than names, and at least one when there are names: 3 names with a limit of 8
    // give 3 threads, 20 names with a limit of 0 give 1.
    const std::size_t count = std::min(names.size(), std::max<std::size_t>(context.setup.most_threads, 1));
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    std::map<std::string, net::IpList> reachable;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (answers[i]) reachable.emplace(names[i], std::move(*answers[i]));
    return reachable;
}

// The address text with its host replaced: the host right after "://", before a port or the path.
std::optional<std::string> with_host(const std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = text.find("://" + std::string(from));
    if (at == std::string::npos) return std::nullopt;
    std::size_t end = at + 3 + from.size();
    // The character after the match has to end the host. Looking for "a.test" in an address on
    // "a.test.org" finds a match followed by ".", so nothing is replaced.
    if (end < text.size() && text[end] != '/' && text[end] != ':' && text[end] != '?') return std::nullopt;
    return text.substr(0, at + 3) + std::string(to) + text.substr(end);
}

// The parameters are taken by value because the coroutine can be suspended after its caller's own
// objects are gone.
asio::awaitable<bool> answer_counts(std::shared_ptr<engine::DownloadClient> client, net::Url url,
                                    std::map<std::string, std::string> headers) {
    auto request = client->request_for(url);
    if (!request) co_return false;
    for (const auto& [name, value] : headers) request->headers.emplace_back(name, value);
    auto opening = client->open(std::move(*request));
    auto opened = co_await std::move(opening);
    if (!opened) co_return false;
    const std::uint16_t status = (*opened)->answer().status;
    co_return status >= 200 && status <= 299;
}

asio::awaitable<bool> answer_within(std::shared_ptr<engine::DownloadClient> client,
                                    asio::any_io_executor strand, net::Url url,
                                    std::map<std::string, std::string> headers,
                                    std::chrono::milliseconds limit) {
    using namespace asio::experimental::awaitable_operators;
    // The first to finish decides and the other is cancelled; index 0 is the answer, index 1 the
    // timer. The request is spawned on the strand because the client and its exchanges run there.
    auto raced =
        co_await (asio::co_spawn(strand, answer_counts(std::move(client), std::move(url), std::move(headers)),
                                 asio::use_awaitable) ||
                  platform::sleep_for(limit));
    co_return raced.index() == 0 && std::get<0>(raced);
}

// Refuses a name that is empty or holds a space, a control character, a colon or a byte from 0x7F
// up, and a value holding CR, LF or NUL, since these could break the request's header lines. An
// empty value passes.
bool valid_header(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (char c : name)
        if (c <= ' ' || c == ':' || static_cast<unsigned char>(c) >= 0x7F) return false;
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// One confirming request: a 2xx answer within the limit.
bool alternative_answers(const CheckContext& context, const std::string& address,
                         const std::map<std::string, std::string>& headers) {
    if (!context.client || context.stopped()) return false;
    // One bad header calls the request off; leaving just that header out would ask the server
    // something other than what the format's headers describe.
    for (const auto& [name, value] : headers)
        if (!valid_header(name, value)) return false;
    auto url = net::Url::parse(confirm_address(address));
    if (!url) return false;
    auto answered = context.runtime.run_on_this_thread(answer_within(
        context.client, context.client_strand, std::move(*url), headers, context.setup.confirm_limit));
    return answered && *answered;
}

std::optional<FormatSwitch> switch_format_server(const CheckContext& context,
                                                 const std::set<std::string>& switchable,
                                                 const std::set<std::string>& reachable, std::size_t index,
                                                 const json::Value& entry) {
    const json::Value* url_value = entry.is_object() ? entry.find("url") : nullptr;
    const std::string* text = url_value ? url_value->if_string() : nullptr;
    std::optional<net::Url> url = text ? net::Url::parse(*text) : std::nullopt;
    // No result means that the format is left alone: it has no readable address, or its host needs
    // no change or has no reachable sibling.
    if (!url || url->host().empty() || !switchable.contains(url->host())) return std::nullopt;
    const std::map<std::string, std::string> headers = format_http_headers(entry);
    FormatSwitch result{url->host(), index, std::nullopt};
    // The siblings are tried in the order of the address's "mn" list, and the first that answers
    // wins. Those the probes could not reach are skipped without a request.
    for (const std::string& alternative : server_alternatives(url->host(), *url)) {
        if (!reachable.contains(alternative)) continue;
        std::optional<std::string> moved = with_host(url->serialize(), url->host(), alternative);
        if (!moved || !alternative_answers(context, *moved, headers)) continue;
        result.to = alternative;
        break;
    }
    return result;
}

bool is_m3u8(const json::Value& entry) {
    const json::Value* protocol = entry.is_object() ? entry.find("protocol") : nullptr;
    const std::string* text = protocol ? protocol->if_string() : nullptr;
    return text && text->starts_with("m3u8");
}

// The confirming requests go to the addresses the probes found through the run's DNS choice.
std::shared_ptr<engine::DownloadClient> probe_client(const asio::any_io_executor& strand,
                                                     const ServerCheckSetup& setup,
                                                     const std::map<std::string, net::IpList>& reachable) {
    engine::DownloadOptions options;
    options.connection = setup.connection;
    for (const auto& [name, ips] : reachable) options.connection.fixed_addresses.emplace_back(name, ips);
    options.connection.connect_timeout = setup.confirm_limit;
    options.connection.read_timeout = setup.confirm_limit;
    // Each sibling gets one attempt; after a failure the next sibling is asked instead of the same
    // one again.
    options.retry_limit = 0;
    auto client = engine::one_off_client(strand, options);
    return client ? *client : nullptr;
}

// Moves the switched formats' addresses and takes out those no sibling serves.
ServerReport apply_switches(json::Elements& formats, const std::vector<FormatSwitch>& switches) {
    ServerReport report;
    // Entries are marked first and removed in one pass at the end, because each index in
    // `switches` refers to the list at its full length.
    std::vector<bool> marked(formats.size(), false);
    for (const FormatSwitch& s : switches) {
        if (!s.to) {
            report.left_out.push_back(format_label(formats[s.index]));
            marked[s.index] = true;
            continue;
        }
        // find cannot give null here: switch_format_server makes a result only for an entry whose
        // "url" is a string.
        if (std::string* url = formats[s.index].find("url")->if_string())
            if (auto moved = with_host(*url, s.from, *s.to)) *url = std::move(*moved);
        ServerMove pair{s.from, *s.to};
        // Several formats can share a server, so the same move is reported once.
        if (std::find(report.moved.begin(), report.moved.end(), pair) == report.moved.end())
            report.moved.push_back(std::move(pair));
    }
    json::Elements kept;
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (!marked[i]) kept.push_back(std::move(formats[i]));
    formats = std::move(kept);
    return report;
}

}  // namespace

std::map<std::string, std::string> media_server_addresses(const json::Value& info) {
    std::map<std::string, std::string> found;
    visit(info, "." + video_service_names().media_domain, found);
    return found;
}

// For the host "r1---sn-a.media.test" the dashes are at 2 and the dot at 9, so the prefix is "r1",
// the node "sn-a" and the suffix "media.test". With "mn=sn-a,sn-b" the node itself is skipped and
// the result is "r1---sn-b.media.test". A host of another shape or an address without "mn" gives
// an empty list.
std::vector<std::string> server_alternatives(std::string_view host, const net::Url& address) {
    std::size_t dashes = host.find("---");
    if (dashes == std::string_view::npos) return {};
    std::size_t dot = host.find('.', dashes + 3);
    if (dot == std::string_view::npos) return {};
    const std::string_view prefix = host.substr(0, dashes);
    const std::string_view node = host.substr(dashes + 3, dot - dashes - 3);
    const std::string_view suffix = host.substr(dot + 1);
    if (!address.query()) return {};
    auto pairs = ipc::form_pairs(*address.query());
    auto mn = std::find_if(pairs.begin(), pairs.end(), [](const ipc::FormPair& p) { return p.key == "mn"; });
    if (mn == pairs.end()) return {};
    std::vector<std::string> alternatives;
    std::string_view rest = mn->value;
    while (true) {
        std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front())))
            piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back())))
            piece.remove_suffix(1);
        if (!piece.empty() && piece != node)
            alternatives.push_back(std::string(prefix) + "---" + std::string(piece) + "." +
                                   std::string(suffix));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return alternatives;
}

bool has_reachable_alternative(const std::set<std::string>& reachable, std::string_view host,
                               const net::Url& address) {
    if (reachable.contains(std::string(host))) return false;
    for (const std::string& a : server_alternatives(host, address))
        if (reachable.contains(a)) return true;
    return false;
}

std::map<std::string, std::string> format_http_headers(const json::Value& entry) {
    std::map<std::string, std::string> headers;
    const json::Value* object = entry.is_object() ? entry.find("http_headers") : nullptr;
    if (const json::Members* members = object ? object->if_object() : nullptr)
        for (const json::Member& m : *members)
            if (const std::string* value = m.value.if_string()) headers[m.key] = *value;
    return headers;
}

std::string confirm_address(std::string_view address) {
    return std::string(address) + (address.find('?') != std::string_view::npos ? "&" : "?") +
           std::string(kConfirmRange);
}

// Returns an empty report and changes nothing when probing is not allowed, the run is stopped, no
// host can be switched or there is no format list.
ServerReport check_format_servers(json::Value& info, const std::set<std::string>& excluded,
                                  bool allow_reachable, const ServerCheckSetup& setup) {
    // Behind a proxy yt-dlp reaches the servers through it; a probe from here would go around it.
    if (!allow_reachable || !std::holds_alternative<net::NoProxy>(setup.connection.proxy)) return {};
    if (setup.stop_asked && setup.stop_asked()) return {};
    // Declared before the context so that it is destroyed after it: the context holds a reference
    // to it and the client that runs on it.
    platform::Runtime runtime("kzo-servers", 1);
    CheckContext context{excluded, setup, runtime, nullptr, {}};
    const std::map<std::string, std::string> addresses = media_server_addresses(info);
    std::set<std::string> names;  // each probed once
    std::map<std::string, net::Url> parsed;
    for (const auto& [host, address] : addresses) {
        auto url = net::Url::parse(address);
        if (!url) continue;
        names.insert(host);
        for (std::string& a : server_alternatives(host, *url)) names.insert(std::move(a));
        parsed.emplace(host, std::move(*url));
    }
    const std::map<std::string, net::IpList> found = probe_all(context, {names.begin(), names.end()});
    std::set<std::string> reachable;
    for (const auto& [name, ips] : found) reachable.insert(name);
    std::set<std::string> switchable;
    for (const auto& [host, url] : parsed)
        if (has_reachable_alternative(reachable, host, url)) switchable.insert(host);
    json::Value* formats_value = info.is_object() ? info.find("formats") : nullptr;
    json::Elements* formats = formats_value ? formats_value->if_array() : nullptr;
    if (switchable.empty() || !formats || context.stopped()) return {};
    // Its loop's callbacks and the requests keep to one strand, whatever threads run the runtime.
    context.client_strand = asio::make_strand(runtime.executor());
    context.client = probe_client(context.client_strand, setup, found);
    // From here the work is on a copy. The m3u8 entries go first, so the indexes in `switches`
    // match the list that apply_switches gets; they are dropped even when no format is switched in
    // the end.
    json::Elements kept = *formats;
    std::erase_if(kept, is_m3u8);
    std::vector<FormatSwitch> switches;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (auto s = switch_format_server(context, switchable, reachable, i, kept[i])) switches.push_back(*s);
    context.client.reset();
    // A stop during the confirming requests leaves the information as it was.
    if (context.stopped()) return {};
    ServerReport report = apply_switches(kept, switches);
    *formats = std::move(kept);
    // The formats yt-dlp chose earlier are entries of their own and would still carry the old
    // addresses, so they are removed.
    if (json::Members* members = info.if_object())
        std::erase_if(*members, [](const json::Member& m) { return m.key == "requested_formats"; });
    return report;
}

}  // namespace kzo::tools
