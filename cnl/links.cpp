/*
 * Gets the links out of a Click'n'Load form: splits the body into fields, decrypts links that come
 * encrypted and filters the list. decrypt_cnl_links takes the key from the text of jk, or runs jk
 * as a script when the text doesn't show it, then passes the decrypted text to take_links, which
 * also serves plain lists. A key or text that can't be had is nullopt, while a readable text with
 * no usable link is an empty list.
 */
#include "cnl/links.hpp"

#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <memory>
#include <unordered_set>

#include "engine/net/addresses/local_address.hpp"
#include "engine/net/addresses/url_parse.hpp"
#include "engine/net/proxy/pac_run.hpp"
#include "ipc/form_encoding.hpp"
#include "platform/runtime/log.hpp"
#include "platform/secrets/seal.hpp"
#include "platform/text/text.hpp"

namespace kzo::cnl {

namespace {

constexpr std::string_view kCryptoTarget = "kzo_cnl::crypto";

// Repeats until nothing changes, because spaces and NULs can alternate: in "a \0 " the first pass
// strips the last space and the NUL, the second the space before them.
std::string_view trim_links_space(std::string_view text) {
    for (;;) {
        std::string_view before = text;
        text = platform::trim_unicode_space(text);
        while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
        while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
        if (text == before) return text;
    }
}

// Unicode White_Space removed wherever it stands.
std::string without_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(text, i, cp);
        if (n == 0) {
            // A byte that doesn't decode is kept and left to the base64 decoder.
            out += text[i++];
            continue;
        }
        std::string piece(text.substr(i, n));
        if (!platform::trim_unicode_space(piece).empty()) out += piece;
        i += n;
    }
    return out;
}

}  // namespace

// Splits at '&' and the first '=' before decoding, so an encoded %26 stays inside its value. A
// name without '=' gets an empty value, and a repeated name keeps its last one: "a=1&a=2" gives
// "2".
std::map<std::string, std::string> decode_form(std::string_view body) {
    std::map<std::string, std::string> out;
    while (!body.empty()) {
        std::size_t amp = body.find('&');
        std::string_view piece = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (piece.empty()) continue;
        std::size_t eq = piece.find('=');
        std::string_view name = piece.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        auto decode = [](std::string_view text) { return platform::lossy_utf8(ipc::form_decode(text)); };
        out[decode(name)] = decode(value);
    }
    return out;
}

bool is_local_ipv4(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    return net::is_local_ipv4({a, b, c, d});
}

bool is_local_host_text(std::string_view host) {
    return net::is_local_network_host(host);
}

bool is_local_link(std::string_view url) {
    auto parsed = net::parse_url(url);
    // A link that can't be parsed or has no host counts as local.
    if (!parsed || !parsed->host) return true;
    return is_local_host_text(*parsed->host);
}

// Keeps links in order of first appearance, compared as exact text after trimming. Local ones are
// counted for the log line, while unparsable pieces and other schemes drop out uncounted.
std::vector<std::string> take_links(std::string_view text) {
    std::vector<std::string> out;
    std::unordered_set<std::string> kept;
    std::size_t local = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // One past the size ends the loop, whose test still admits start equal to the size.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        piece = trim_links_space(piece);
        auto parsed = net::parse_url(piece);
        if (!parsed) continue;
        if (parsed->scheme != "http" && parsed->scheme != "https" && parsed->scheme != "ftp") continue;
        if (!parsed->host || is_local_host_text(*parsed->host)) {
            ++local;
            continue;
        }
        if (!kept.insert(std::string(piece)).second) continue;
        out.emplace_back(piece);
    }
    if (local > 0)
        log::info(kCryptoTarget, "Click'n'Load: " + std::to_string(local) +
                                     " link(s) to this computer or its network left out");
    return out;
}

// Reads the key without running anything: the first "return" must be followed by a quoted literal
// of 32 hex digits. Each pair becomes a byte, "4a" giving 4 * 16 + 10 = 74, so the key has 16.
std::optional<std::string> jk_key(std::string_view jk) {
    std::size_t at = jk.find("return");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = platform::trim_unicode_space_start(jk.substr(at + 6));
    if (rest.empty() || (rest.front() != '\'' && rest.front() != '"')) return std::nullopt;
    char quote = rest.front();
    rest.remove_prefix(1);
    std::string_view key = platform::trim_unicode_space(rest.substr(0, rest.find(quote)));
    if (key.size() != 32) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < 32; i += 2) {
        int hi = platform::hex_digit_value(key[i]);
        int lo = platform::hex_digit_value(key[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

std::optional<std::string> decrypt_cnl_text(std::string_view crypted, std::string_view key) {
    if (key.size() != 16) return std::nullopt;
    std::string text = without_space(crypted);
    while (!text.empty() && text.back() == '=') text.pop_back();
    auto data = platform::base64_decode_unpadded(text, true);
    // CBC works on whole blocks of 16 bytes; with padding off, a remainder would make the final
    // step fail.
    if (!data || data->empty() || data->size() % 16 != 0) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    // The key serves as the initialisation vector too, hence k twice.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, k) != 1) return std::nullopt;
    // With padding off the final step neither checks nor strips any, so zero-filled text decrypts
    // and its trailing NULs are trimmed in take_links.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // Leaves a spare block for the cipher's output: 32 bytes in get a buffer of 48, cut to n +
    // tail afterwards.
    std::string plain(data->size() + 16, '\0');
    int n = 0, tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    if (EVP_DecryptUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(data->data()),
                          static_cast<int>(data->size())) != 1)
        return std::nullopt;
    if (EVP_DecryptFinal_ex(ctx.get(), out + n, &tail) != 1) return std::nullopt;
    plain.resize(static_cast<std::size_t>(n + tail));
    return platform::lossy_utf8(plain);
}

// Wraps the text in the form jk_key reads, so a script's answer meets the same length and digit
// checks as a key written out in jk.
std::optional<std::string> key_from_hex_text(std::string_view text) {
    return jk_key("return '" + std::string(text) + "'");
}

// Appends a FindProxyForURL that returns f() as a string, so the proxy script runner ends up
// calling the f that jk must define. The newline in front keeps a line comment at the end of jk
// from swallowing it.
std::optional<std::string> jk_key_by_running(std::string_view jk) {
    // Process-wide: the limit on script runners counts every page's.
    static std::atomic<int> running{0};
    if (jk.size() > kMaxJkBytes) return std::nullopt;
    // Two at a time: a page cannot keep more script runners busy.
    if (running.fetch_add(1) >= 2) {
        // fetch_add gives the count from before: callers that see 0 or 1 go on, one that sees 2
        // takes its own step back.
        running.fetch_sub(1);
        return std::nullopt;
    }
    // The runner has no I/O of its own and a memory cap; look-ups all fail here.
    std::string script = std::string(jk) + "\n;function FindProxyForURL(u, h) { return String(f()); }\n";
    net::PacRunOptions options;
    options.resolve = [](const std::string&) { return std::vector<std::string>{}; };
    options.my_addresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
    options.deadline = std::chrono::seconds(1);
    options.lookup_allowance = std::chrono::milliseconds(0);
    auto answer = net::run_pac_script(script, "http://127.0.0.1/", "127.0.0.1", options);
    // Done before the answer is looked at, so an error result gives the place back too.
    running.fetch_sub(1);
    if (!answer) {
        log::info(kCryptoTarget, "Click'n'Load: jk could not be run: " + answer.error().message);
        return std::nullopt;
    }
    return key_from_hex_text(platform::trim_unicode_space(*answer));
}

std::optional<std::vector<std::string>> decrypt_cnl_links(std::string_view crypted, std::string_view jk) {
    auto key = jk_key(jk);
    // A script is run only when the text alone yields no key.
    if (!key) key = jk_key_by_running(jk);
    if (!key) return std::nullopt;
    auto text = decrypt_cnl_text(crypted, *key);
    if (!text) return std::nullopt;
    return take_links(*text);
}

}  // namespace kzo::cnl
