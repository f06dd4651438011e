/*
 * Looks up a file's SHA-256 digest in a checksum list and computes digests to hold against it.
 * find_checksum cuts the list into trimmed lines and line_digest parses each one, with white space
 * taken as Unicode characters rather than bytes. The hashing functions go through OpenSSL and give
 * the same Digest type, so the two sides compare directly.
 */
#include "tools/helpers/checksums.hpp"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/files/io_error.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// The length of the white-space character at i, 0 when there is none.
std::size_t white_at(std::string_view s, std::size_t i) {
    char32_t cp = 0;
    std::size_t n = platform::decode_utf8(s, i, cp);
    return n > 0 && is_white(cp) ? n : 0;
}

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t n = white_at(s, start);
        if (!n) break;
        start += n;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Steps back over UTF-8 continuation bytes to the first byte of the last character: U+3000
        // is E3 80 80, so back moves from the last 80 to E3.
        std::size_t back = end - 1;
        while (back > start && (static_cast<unsigned char>(s[back]) & 0xc0) == 0x80) --back;
        std::size_t n = white_at(s, back);
        // The decoded character must reach exactly to the end; stray bytes after it stop the
        // trimming.
        if (!n || back + n != end) break;
        end = back;
    }
    return s.substr(start, end - start);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits at the first white-space character, so a name with spaces inside still matches as a
// whole. A line without white space, such as a bare digest, gives none.
std::optional<Digest> line_digest(std::string_view line, std::string_view name) {
    for (std::size_t i = 0; i < line.size();) {
        std::size_t w = white_at(line, i);
        if (!w) {
            // Moves by at least one byte, so a malformed sequence cannot hold the loop in place.
            i += std::max<std::size_t>(1, platform::utf8_sequence_length(line, i));
            continue;
        }
        std::string_view hex = line.substr(0, i);
        std::string_view rest = trim(line.substr(i + w));
        while (!rest.empty() && rest.front() == '*') rest.remove_prefix(1);
        if (rest != name || hex.size() != 64) return std::nullopt;
        Digest d{};
        for (std::size_t k = 0; k < 32; ++k) {
            int hi = hex_value(hex[2 * k]);
            int lo = hex_value(hex[2 * k + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // The pair "a1" gives 10 * 16 + 1 = 161.
            d[k] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        return d;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Digest> find_checksum(std::string_view list, std::string_view name) {
    std::size_t start = 0;
    // start equals the size when the list is empty or ends with a line end; substr then gives an
    // empty line and the loop ends.
    while (start <= list.size()) {
        std::size_t nl = list.find('\n', start);
        // With npos as its count, substr takes the rest of the list. The trim also drops the '\r'
        // of CRLF line ends.
        std::string_view line = trim(list.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (!line.empty())
            if (auto d = line_digest(line, name)) return d;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return std::nullopt;
}

std::expected<std::string, InstallError> find_asset(const std::vector<ReleaseFile>& files,
                                                    std::string_view name) {
    for (const ReleaseFile& f : files)
        if (f.name == name) return f.address;
    return std::unexpected(InstallError::plain(InstallKind::Missing, std::string(name)));
}

Digest sha256_bytes(std::string_view bytes) {
    Digest d{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), d.data(), &len, EVP_sha256(), nullptr);
    return d;
}

std::expected<Digest, InstallError> sha256_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(InstallError::io(platform::IoError::from_errno(errno)));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    // The file is hashed in pieces of 64 KiB, so its size does not decide the memory used.
    std::string buffer(65536, '\0');
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // Saved first, because close() may change errno.
            int err = errno;
            ::close(fd);
            return std::unexpected(InstallError::io(platform::IoError::from_errno(err)));
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), d.data(), &len);
    return d;
}

std::string digest_hex(const Digest& digest, std::size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // bytes = 4 gives the first 8 hex characters; a count above 32 gives all 64.
    for (std::size_t i = 0; i < bytes && i < digest.size(); ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xf];
    }
    return out;
}

}  // namespace kzo::tools
