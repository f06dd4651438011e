#pragma once
// What a Click'n'Load post becomes: the form read, the encrypted link list of Click'n'Load 2 decrypted, and
// only the outside web and FTP links kept, so that a page can never make the program fetch from this
// computer or its network.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::cnl {

// application/x-www-form-urlencoded: "+" is a space, escapes decoded, bad UTF-8 made U+FFFD; the last of
// a repeated name wins.
std::map<std::string, std::string> decode_form(std::string_view body);

// The links of the text, one a line, trimmed, in order, without exact repeats; local ones are counted and
// logged.
std::vector<std::string> take_links(std::string_view text);

// The key in jk's first "return" statement: 32 hexadecimal digits in quotes; none otherwise.
std::optional<std::string> jk_key(std::string_view jk);
// crypted (base64, strict) decrypted with the 16-byte key as key and IV (AES-128-CBC, no padding);
// none when the key, the base64 or the length is not right.
std::optional<std::string> decrypt_cnl_text(std::string_view crypted, std::string_view key);
// The key from jk's first "return" statement; only when that reads nothing, jk is run in the proxy-script
// runner (its f(), one second, two at a time, jk up to 64 KiB) and f's answer must be the same 32 digits.
std::optional<std::vector<std::string>> decrypt_cnl_links(std::string_view crypted, std::string_view jk);
inline constexpr std::size_t kMaxJkBytes = 65536;
// The 16 key bytes of a text of 32 hexadecimal digits (blanks around allowed).
std::optional<std::string> key_from_hex_text(std::string_view text);

bool is_local_ipv4(unsigned char a, unsigned char b, unsigned char c, unsigned char d);
// The host of a parsed address ("name", "1.2.3.4" or "[v6]").
bool is_local_host_text(std::string_view host);
bool is_local_link(std::string_view url);

}  // namespace kzo::cnl
