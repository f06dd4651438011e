/*
 * Turns a message from the browser into the IPC request for a download, a set of links or a video
 * page. The three builders take the message by value and move its fields out, so a field has to be
 * tested before the line that moves it. Optional fields that fail their check are mostly left out,
 * while links or a page that can't be used give a Refusal. The helpers keep no state between
 * calls.
 */
#include "nmhost/requests.hpp"

#include <algorithm>
#include <cctype>

#include "nmhost/capture_rules.hpp"
#include "platform/text/text.hpp"

namespace kzo::nmhost {

namespace {

constexpr std::size_t kAddressLimit = 8192;
constexpr std::size_t kPacLimit = 256 * 1024;
constexpr std::size_t kTitleLimit = 300;

bool is_http(std::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

// Makes an empty text and no text come out alike: the request holds none, or a value with
// something in it.
std::optional<std::string> unless_empty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads decimal digits after one optional plus sign, so "+0080" gives 80. `port` means something
// only when the result is true.
bool valid_port(std::string_view text, std::uint32_t& port) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    port = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the product stays below 655,360 and can't wrap however long
        // the text is.
        if (port > 65535) return false;
    }
    return port != 0;
}

bool valid_proxy_host(std::string_view host) {
    if (host.starts_with('[')) {
        // An IPv6 literal keeps its brackets. Three characters at least means something stands
        // between them, so "[]" fails.
        if (!host.ends_with(']') || host.size() < 3) return false;
        return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
        });
    }
    if (host.empty() || host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
}

// The last path segment, a separator at the very end ignored.
std::string_view last_segment(std::string_view text, std::string_view separators) {
    // One separator goes, not a run of them: "a/b/" gives "b", while "a/b//" gives an empty
    // segment.
    if (!text.empty() && separators.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    auto at = text.find_last_of(separators);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

}  // namespace

bool accepted_scheme(std::string_view url) {
    auto at = url.find("://");
    if (at == std::string_view::npos) return false;
    std::string scheme = ascii_lower(url.substr(0, at));
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

std::optional<std::string> clean_http_address(std::string_view text) {
    std::string_view t = trim_space(text);
    if (!is_http(t) || t.size() > kAddressLimit) return std::nullopt;
    // Goes one code point at a time, so bytes that don't decode reject the whole address. Controls
    // and the plain space are refused by number; a character that trim_space reduces to nothing is
    // some other white space.
    for (std::size_t i = 0; i < t.size();) {
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(t, i, cp);
        if (n == 0) return std::nullopt;
        if (cp <= 32 || (cp >= 127 && cp <= 159)) return std::nullopt;
        if (!trim_space(t.substr(i, n)).size()) return std::nullopt;
        i += n;
    }
    return std::string(t);
}

std::optional<std::string> clean_proxy(std::string_view text) {
    std::string_view t = trim_space(text);
    auto at = t.find("://");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view scheme = t.substr(0, at);
    if (scheme != "http" && scheme != "https" && scheme != "socks4" && scheme != "socks5" &&
        scheme != "socks5h")
        return std::nullopt;
    std::string_view rest = t.substr(at + 3);
    auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::uint32_t port = 0;
    if (!valid_port(rest.substr(colon + 1), port)) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    if (!valid_proxy_host(host)) return std::nullopt;
    return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port);
}

std::string download_file_name(const Message& message) {
    if (message.filename) {
        std::string_view name = last_segment(*message.filename, "\\/");
        if (!name.empty()) return std::string(name);
    }
    std::string_view url = message.url;
    // Query and fragment go first, since a slash in them would otherwise be taken for the start of
    // the last segment.
    url = url.substr(0, url.find_first_of("?#"));
    return std::string(last_segment(url, "/"));
}

std::string first_characters(std::string_view text, std::size_t limit) {
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < text.size() && count < limit; ++count) {
        std::size_t n = platform::utf8_sequence_length(text, pos);
        // A length of 0 counts as one byte and one character, so the loop moves on in any case.
        pos += n == 0 ? 1 : n;
    }
    return std::string(text.substr(0, pos));
}

ipc::IpcRequest download_to_request(Message m) {
    ipc::IpcRequest r;
    // A name marked as guessed is not passed on. A path that ends in a separator gives no name
    // here, unlike in last_segment.
    if (m.filename && !m.filename->empty() && !m.name_guessed) {
        std::string_view name = *m.filename;
        auto at = name.find_last_of("\\/");
        if (at != std::string_view::npos) name.remove_prefix(at + 1);
        if (!name.empty()) r.name = std::string(name);
    }
    // Has to run before url is moved out on the next line. A final address equal to the first is
    // dropped.
    if (m.final_url && !m.final_url->empty() && *m.final_url != m.url) r.final_url = std::move(m.final_url);
    r.url = std::move(m.url);
    r.referer = unless_empty(std::move(m.referrer));
    if (m.page_url && is_http(*m.page_url) && m.page_url->size() <= kAddressLimit)
        r.page_url = std::move(m.page_url);
    r.cookies = unless_empty(std::move(m.cookies));
    r.cookie_jar = std::move(m.cookie_jar);
    if (m.size && *m.size != 0) r.size = m.size;
    r.user_agent = std::move(m.user_agent);
    r.mime = unless_empty(std::move(m.mime));
    if (m.title) {
        std::string_view title = trim_space(*m.title);
        if (!title.empty()) r.video_title = first_characters(title, kTitleLimit);
    }
    if (m.post && m.post_type && !m.post_type->empty()) r.post_type = std::move(m.post_type);
    r.post = std::move(m.post);
    r.is_private = m.is_private;
    r.browser_handoff = !m.is_explicit;
    // The program then answers with what it did: the browser keeps a download it did not take.
    r.client = std::string(ipc::kBrowserClient);
    if (m.proxy) r.proxy = clean_proxy(*m.proxy);
    // The script is not parsed: it must fit the limit and hold FindProxyForURL, the function a PAC
    // file defines, in this exact case.
    if (m.proxy_pac && m.proxy_pac->size() <= kPacLimit &&
        m.proxy_pac->find("FindProxyForURL") != std::string::npos)
        r.proxy_pac = std::move(m.proxy_pac);
    r.proxy_login = m.proxy_login;
    return r;
}

namespace {

bool valid_links_part(const ipc::LinksPart& part) {
    if (part.batch.empty() || part.batch.size() > 64) return false;
    bool word = std::all_of(part.batch.begin(), part.batch.end(),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
    return word && part.count >= 1 && part.count <= 256 && part.index < part.count;
}

}  // namespace

Built links_to_request(Message m) {
    ipc::IpcRequest r;
    for (std::string& link : m.links)
        if (accepted_scheme(link)) r.links.push_back(std::move(link));
    // With a links part the request goes out even when no link was kept, so the receiver still
    // gets that part.
    if (!m.links_part && r.links.empty()) return Refusal{"refused", "no link KZO downloads"};
    if (m.links_part && !valid_links_part(*m.links_part))
        return Refusal{"refused", "a part of a page's links that doesn't fit"};
    r.links_part = std::move(m.links_part);
    for (std::string& image : m.page_images) {
        // Looks among the images and links already kept, so one address isn't sent twice; the
        // image is moved only after the search.
        bool seen = std::find(r.page_images.begin(), r.page_images.end(), image) != r.page_images.end() ||
                    std::find(r.links.begin(), r.links.end(), image) != r.links.end();
        if (!seen) r.page_images.push_back(std::move(image));
    }
    r.referer = std::move(m.referrer);
    r.cookies = std::move(m.cookies);
    r.user_agent = std::move(m.user_agent);
    r.is_private = m.is_private;
    return r;
}

Built video_page_to_request(Message m, const CaptureRules& rules, std::string_view browser) {
    bool http = (m.url.starts_with("http://") && m.url.size() >= 7) ||
                (m.url.starts_with("https://") && m.url.size() >= 8);
    if (!http) return Refusal{"refused", "not an http(s) page"};
    if (!m.is_explicit && !video_panel_allowed(rules, m.url, m.referrer, browser))
        return Refusal{"options", "the video button is off here"};
    ipc::IpcRequest r;
    std::optional<std::string> src = m.src ? clean_http_address(*m.src) : std::nullopt;
    // With a usable src the request is for that address, and the page stands in as referer if the
    // message gave no usable one. Otherwise the page itself is the target, and direct stays off.
    if (src) {
        r.video_page = m.src;
        auto referer = m.fetched_with.referer ? clean_http_address(*m.fetched_with.referer) : std::nullopt;
        r.referer = referer ? std::move(referer) : std::optional<std::string>(m.url);
        r.origin = m.fetched_with.origin ? clean_http_address(*m.fetched_with.origin) : std::nullopt;
    } else {
        r.video_page = m.url;
        r.referer = unless_empty(std::move(m.referrer));
    }
    r.video_direct = m.direct && src.has_value();
    if (r.video_direct && m.mime && !trim_space(*m.mime).empty()) r.mime = std::move(m.mime);
    if (m.title && !trim_space(*m.title).empty()) r.video_title = std::move(m.title);
    r.video_part_from = m.part;
    r.cookies = unless_empty(std::move(m.cookies));
    r.cookie_jar = std::move(m.cookie_jar);
    r.user_agent = std::move(m.user_agent);
    r.is_private = m.is_private;
    r.client = std::string(ipc::kBrowserClient);
    return r;
}

}  // namespace kzo::nmhost
