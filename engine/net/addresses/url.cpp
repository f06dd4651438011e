#include "engine/net/addresses/url.hpp"

#include <asio/ip/address.hpp>
#include <utility>

#include "platform/text/text.hpp"

namespace kzo::net {
namespace {

// The schemes whose addresses always have a host and a path, and read "\" as "/".
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// The characters each part writes as "%XX" besides controls and non-ASCII bytes; "%" itself never, so
// encoding twice changes nothing.
constexpr std::string_view kFragmentSet = " \"<>`";
constexpr std::string_view kQuerySet = " \"#<>";
constexpr std::string_view kSpecialQuerySet = " \"#<>'";
constexpr std::string_view kPathSet = " \"#<>?`{}";
constexpr std::string_view kUserinfoSet = " \"#<>?`{}/:;=@[\\]^|";

std::string encode(std::string_view text, std::string_view set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e || set.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

net::ParsedUrl encoded(net::ParsedUrl parts) {
    const bool special = is_special_scheme(parts.scheme);
    parts.username = encode(parts.username, kUserinfoSet);
    if (parts.password) parts.password = encode(*parts.password, kUserinfoSet);
    // A path without a host is opaque ("mailto:..."): only controls and non-ASCII bytes are encoded.
    parts.path = encode(parts.path, parts.host ? kPathSet : std::string_view{});
    if (parts.query) parts.query = encode(*parts.query, special ? kSpecialQuerySet : kQuerySet);
    if (parts.fragment) parts.fragment = encode(*parts.fragment, kFragmentSet);
    return parts;
}

// "scheme:" and, with a host, "//[user[:pass]@]host[:port]".
std::string origin_text(const net::ParsedUrl& parts, bool with_userinfo) {
    std::string out = parts.scheme + ":";
    if (!parts.host) return out;
    out += "//";
    if (with_userinfo && (!parts.username.empty() || parts.password)) {
        out += parts.username;
        if (parts.password) out += ":" + *parts.password;
        out += "@";
    }
    out += *parts.host;
    if (parts.port) out += ":" + std::to_string(*parts.port);
    return out;
}

// What parse_url removes from any input before reading it: C0 controls and spaces at both ends, tabs
// and line breaks anywhere.
std::string cleaned(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

// The length of a leading "scheme:" without its colon, 0 when the text starts with none.
std::size_t scheme_length(std::string_view text) {
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !alpha(text.front())) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

}  // namespace

Url::Url(net::ParsedUrl parts) : parts_(encoded(std::move(parts))) {
    text_ = origin_text(parts_, true) + parts_.path;
    if (parts_.query) text_ += "?" + *parts_.query;
    if (parts_.fragment) text_ += "#" + *parts_.fragment;
}

std::optional<Url> Url::parse(std::string_view text) {
    auto parts = net::parse_url(text);
    if (!parts) return std::nullopt;
    return Url(std::move(*parts));
}

std::optional<Url> Url::join(const Url& base, std::string_view reference) {
    if (base.text_.empty()) return parse(reference);
    std::string ref = cleaned(reference);
    const bool special = is_special_scheme(base.scheme());
    if (const std::size_t length = scheme_length(ref); length > 0) {
        // "http:g" against an http base is relative, as browsers read it; any other scheme is absolute.
        if (!special || platform::to_ascii_lower(std::string_view(ref).substr(0, length)) != base.scheme())
            return parse(ref);
        ref.erase(0, length + 1);
    }
    if (special) {
        const std::size_t end = ref.find_first_of("?#");
        for (std::size_t i = 0; i < ref.size() && i < end; ++i)
            if (ref[i] == '\\') ref[i] = '/';
    }
    if (ref.starts_with("//")) return parse(base.scheme() + ":" + ref);

    std::string text = origin_text(base.parts_, true);
    if (!base.parts_.host) {
        if (!ref.starts_with('#')) return std::nullopt;  // an opaque path takes nothing but a fragment
        text += base.parts_.path;
        if (base.parts_.query) text += "?" + *base.parts_.query;
        return parse(text + ref);
    }
    const std::size_t path_end = ref.find_first_of("?#");
    const std::string_view ref_path = std::string_view(ref).substr(0, path_end);
    if (ref_path.empty()) {
        text += base.parts_.path;
        if (!ref.starts_with('?') && base.parts_.query) text += "?" + *base.parts_.query;
    } else if (!ref_path.starts_with('/')) {
        // Relative: it replaces the last segment of the base path; the parser then resolves dot segments.
        const std::string& path = base.parts_.path;
        const std::size_t slash = path.rfind('/');
        text += slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
    }
    return parse(text + ref);
}

std::string Url::display() const {
    if (text_.empty()) return {};
    std::string out = origin_text(parts_, false) + parts_.path;
    if (parts_.query) out += "?" + *parts_.query;
    return out;
}

const std::string& Url::host() const {
    static const std::string kNone;
    return parts_.host ? *parts_.host : kNone;
}

std::uint16_t Url::port() const {
    return parts_.port_or_default().value_or(0);
}

std::string Url::path_and_query() const {
    if (!parts_.query) return parts_.path;
    return parts_.path + "?" + *parts_.query;
}

bool is_local_host(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (platform::equal_ignoring_ascii_case(host, "localhost")) return true;
    std::error_code ec;
    const auto address = asio::ip::make_address(std::string(host), ec);
    if (ec) return false;
    if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
    return address.to_v6() == asio::ip::address_v6::loopback();
}

}  // namespace kzo::net
