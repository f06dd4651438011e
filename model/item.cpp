#include "model/item.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <ctime>

#include "engine/net/addresses/url.hpp"
#include "ipc/form_encoding.hpp"
#include "model/secrets.hpp"
#include "platform/text/text.hpp"

namespace kzo::model {

std::string_view hash_algo_display_name(HashAlgo algo) {
    switch (algo) {
        case HashAlgo::Crc32:
            return "CRC32";
        case HashAlgo::Md5:
            return "MD5";
        case HashAlgo::Sha1:
            return "SHA-1";
        case HashAlgo::Sha256:
            return "SHA-256";
        case HashAlgo::Sha512:
            return "SHA-512";
    }
    return "";
}

void add_log_entry(Item& item, std::uint64_t seconds, std::string text) {
    // A longer log read from a file keeps its length: each new line only displaces the oldest.
    if (item.log.size() >= kMaxLogEntries) item.log.erase(item.log.begin());
    item.log.emplace_back(seconds, std::move(text));
}

std::string time_text(std::chrono::system_clock::time_point t) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char out[64];
    std::snprintf(out, sizeof out, "%s %02d %02d:%02d:%02d %04d",
                  kMonths[static_cast<std::size_t>(local.tm_mon) % 12], local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, local.tm_year + 1900);
    return out;
}

bool is_magnet(std::string_view url) {
    return url.size() >= 7 && platform::equal_ignoring_ascii_case(url.substr(0, 7), "magnet:");
}

namespace {

constexpr std::string_view kDirectPair = "x.kzo=direct";
constexpr std::string_view kMagnetStart = "magnet:?xt=urn:btih:";

std::string_view query_of(std::string_view url) {
    auto q = url.find('?');
    if (q == std::string_view::npos) return {};
    auto rest = url.substr(q + 1);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    return rest;
}

}  // namespace

bool is_magnet_direct(std::string_view url) {
    if (!is_magnet(url)) return false;
    // Written by others the pair may be escaped (x%2Ekzo): keys and values are compared decoded.
    for (const ipc::FormPair& pair : ipc::form_pairs(query_of(url)))
        if (pair.key == "x.kzo" && pair.value == "direct") return true;
    return false;
}

std::string build_magnet_link(std::string_view hash, std::string_view name) {
    std::string out(kMagnetStart);
    out += hash;
    out += "&dn=";
    return out + ipc::form_encode(name);
}

std::string mark_magnet_direct(std::string_view url) {
    if (!is_magnet(url) || is_magnet_direct(url)) return std::string(url);
    std::string out(url);
    auto hash = out.find('#');
    std::string fragment;
    if (hash != std::string::npos) {
        fragment = out.substr(hash);
        out.resize(hash);
    }
    if (out.find('?') == std::string::npos)
        out += '?';
    else if (out.back() != '?' && out.back() != '&')
        out += '&';
    out += kDirectPair;
    return out + fragment;
}

bool is_credential_header(std::string_view name) {
    for (std::string_view n : {"authorization", "proxy-authorization", "cookie"})
        if (platform::equal_ignoring_ascii_case(name, n)) return true;
    return false;
}

namespace codec {

namespace {

json::Error value_error(const json::Value& v, std::string_view expected) {
    return json::invalid_value(v, expected);
}

// "scheme://user:password@host" holds a password exactly when its authority has userinfo with a colon.
bool proxy_has_password(std::string_view proxy) {
    auto start = proxy.find("://");
    std::string_view rest = start == std::string_view::npos ? proxy : proxy.substr(start + 3);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return false;
    return authority.substr(0, at).find(':') != std::string_view::npos;
}

// Sealed texts are written as they are; a clear credential is sealed on the way out.
std::string stored_credential(const std::string& value) {
    if (value.starts_with("dpapi:") && stored_secrets_mode()) return value;
    return seal_secret(value);
}

// "scheme:rest" with no space or control: what lists before the parser took held, so such a text keeps
// its item readable.
bool looks_absolute(std::string_view t) {
    auto colon = t.find(':');
    bool ok = colon != std::string_view::npos && colon > 0 && colon + 1 < t.size() &&
              ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
    for (std::size_t i = 1; ok && i < colon; ++i) {
        char c = t[i];
        ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
             c == '-' || c == '.';
    }
    return ok &&
           std::none_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

// Spaces and controls as %XX, so that none is lost on the way through the parser.
std::string controls_encoded(const std::string& url) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(url.size() + 8);
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20) {
            encoded.push_back(c);
            continue;
        }
        encoded.push_back('%');
        encoded.push_back(kHex[byte >> 4]);
        encoded.push_back(kHex[byte & 0xF]);
    }
    return encoded;
}

}  // namespace

// An address is held in its normalised text. One the parser refuses but that has a scheme is kept as it
// was written: a list saved before stays readable, and the download fails with the parser's reason when
// it starts.
std::expected<std::string, json::Error> UrlCodec::read(const json::Value& v,
                                                       const json::ReadOptions& options) {
    auto s = json::Codec<std::string>::read(v, options);
    if (!s) return s;
    if (auto url = net::Url::parse(*s)) return url->serialize();
    if (!looks_absolute(*s)) return std::unexpected(value_error(v, "an absolute URL"));
    return s;
}

void UrlCodec::write(const std::string& url, json::Writer& w) {
    std::string text = controls_encoded(url);
    if (auto parsed = net::Url::parse(text)) text = parsed->serialize();
    w.string_value(text);
}

std::expected<std::string, json::Error> HexCodec::read(const json::Value& v,
                                                       const json::ReadOptions& options) {
    auto s = json::Codec<std::string>::read(v, options);
    if (!s) return s;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (s->size() % 2 != 0) return std::unexpected(value_error(v, "an even number of hexadecimal digits"));
    std::string bytes;
    bytes.reserve(s->size() / 2);
    for (std::size_t i = 0; i < s->size(); i += 2) {
        int hi = digit((*s)[i]);
        int lo = digit((*s)[i + 1]);
        if (hi < 0 || lo < 0) return std::unexpected(value_error(v, "hexadecimal digits"));
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

void HexCodec::write(const std::string& bytes, json::Writer& w) {
    w.string_value(platform::lower_hex(bytes));
}

std::expected<std::string, json::Error> IpCodec::read(const json::Value& v,
                                                      const json::ReadOptions& options) {
    auto s = json::Codec<std::string>::read(v, options);
    if (!s) return s;
    char out[INET6_ADDRSTRLEN] = {};
    unsigned char buf[16];
    if (s->find('%') == std::string::npos) {
        if (inet_pton(AF_INET, s->c_str(), buf) == 1 && inet_ntop(AF_INET, buf, out, sizeof out))
            return std::string(out);
        if (inet_pton(AF_INET6, s->c_str(), buf) == 1 && inet_ntop(AF_INET6, buf, out, sizeof out))
            return std::string(out);
    }
    return std::unexpected(value_error(v, "an IP address"));
}

std::expected<HeadersCodec::Headers, json::Error> HeadersCodec::read(const json::Value& v,
                                                                     const json::ReadOptions& options) {
    auto pairs = json::Codec<Headers>::read(v, options);
    if (!pairs) return pairs;
    for (auto& [name, value] : *pairs)
        if (is_credential_header(name)) value = resolve_sign_in_secret(value);
    return pairs;
}

void HeadersCodec::write(const Headers& headers, json::Writer& w) {
    w.begin_array();
    for (const auto& [name, value] : headers) {
        w.begin_array();
        w.string_value(name);
        w.string_value(is_credential_header(name) ? stored_credential(value) : value);
        w.end_array();
    }
    w.end_array();
}

std::expected<std::optional<std::string>, json::Error> ProxyCodec::read(const json::Value& v,
                                                                        const json::ReadOptions& options) {
    auto p = json::Codec<std::optional<std::string>>::read(v, options);
    if (!p || !*p) return p;
    if ((*p)->starts_with("dpapi:") || (*p)->starts_with("keychain:") || (*p)->starts_with("plain:"))
        **p = resolve_sign_in_secret(**p);
    return p;
}

void ProxyCodec::write(const std::optional<std::string>& proxy, json::Writer& w) {
    if (!proxy) return w.null_value();
    if (proxy_has_password(*proxy) || proxy->starts_with("dpapi:"))
        w.string_value(stored_credential(*proxy));
    else
        w.string_value(*proxy);
}

}  // namespace codec
std::uint64_t take_fresh_id(std::uint64_t& next_id, const std::vector<Item>& items) {
    if (next_id == 0) next_id = 1;
    if (next_id != kSpentNextId) return next_id++;
    // The counter is spent: the lowest id no download has, so an id never comes round to one in use.
    std::vector<std::uint64_t> ids;
    ids.reserve(items.size());
    for (const Item& item : items) ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    std::uint64_t candidate = 1;
    for (std::uint64_t id : ids) {
        if (id > candidate) break;
        if (id == candidate) ++candidate;
    }
    return candidate;
}

}  // namespace kzo::model
