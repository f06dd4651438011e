/*
 * Parses checksums typed by people, computes digests of files and compares the two. A typed text
 * becomes a Hash whose value holds raw digest bytes, the same form that hashing yields, so
 * comparing is plain byte equality. For files, control runs from verify_file_multi through
 * hash_file_multi, which feeds each piece read to one Hasher per algorithm, and on to
 * check_digests. Digests and expected checksums are paired by position alone, so both lists must
 * keep the same order.
 */
#include "engine/part/checksum.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/failure/download_failure.hpp"
#include "engine/part/disk_error.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// Hex in pairs; none for anything else.
std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view text) {
    // Rejecting odd lengths first keeps text[i + 1] inside the text. Empty text passes and gives
    // an empty vector, which parse_checksum turns down itself.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = platform::hex_digit_value(text[i]);
        int lo = platform::hex_digit_value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "A7" gives 10 * 16 + 7 = 167.
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

// A fixed list rather than std::isspace, so the locale has no say and a negative char is no
// problem.
bool is_ascii_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Decides whether the text before a separator can be an algorithm name at all. A blank or an
// underscore there rules it out.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Dashes are dropped and case is folded before comparing, so "SHA-256", "sha256" and "Sha-2-56"
// all give Sha256.
std::optional<HashAlgo> algo_named(std::string_view name) {
    std::string key;
    for (char c : name)
        if (c != '-') key.push_back(platform::ascii_lower(c));
    if (key == "md5") return HashAlgo::Md5;
    if (key == "sha1") return HashAlgo::Sha1;
    if (key == "sha256") return HashAlgo::Sha256;
    if (key == "sha512") return HashAlgo::Sha512;
    if (key == "crc32") return HashAlgo::Crc32;
    return std::nullopt;
}

// Works because the five lengths differ: 64 hex digits are 32 bytes, which only Sha256 has. A new
// algorithm sharing a length would be hidden behind the earlier one in this list.
std::optional<HashAlgo> algo_of_length(std::size_t bytes) {
    for (HashAlgo a : {HashAlgo::Crc32, HashAlgo::Md5, HashAlgo::Sha1, HashAlgo::Sha256, HashAlgo::Sha512})
        if (digest_length(a) == bytes) return a;
    return std::nullopt;
}

// Null for Crc32, which zlib computes; the Hasher constructor returns before asking for it.
const EVP_MD* evp_of(HashAlgo algo) {
    switch (algo) {
        case HashAlgo::Md5:
            return EVP_md5();
        case HashAlgo::Sha1:
            return EVP_sha1();
        case HashAlgo::Sha256:
            return EVP_sha256();
        case HashAlgo::Sha512:
            return EVP_sha512();
        case HashAlgo::Crc32:
            break;
    }
    return nullptr;
}

// Closes the descriptor on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string_view hash_display_name(HashAlgo algo) {
    return model::hash_algo_display_name(algo);
}

std::size_t digest_length(HashAlgo algo) {
    switch (algo) {
        case HashAlgo::Crc32:
            return 4;
        case HashAlgo::Md5:
            return 16;
        case HashAlgo::Sha1:
            return 20;
        case HashAlgo::Sha256:
            return 32;
        case HashAlgo::Sha512:
            return 64;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

std::optional<Hash> parse_checksum(std::string_view text) {
    text = platform::trim_unicode_space(text);
    std::optional<HashAlgo> named;
    std::string_view value = text;
    auto sep = text.find_first_of(":=");
    // With no separator, the whole text is taken as hex. The same happens when the part before it
    // cannot be a name, and parsing then fails on the separator itself.
    if (sep != std::string_view::npos) {
        std::string_view name = text.substr(0, sep);
        if (std::all_of(name.begin(), name.end(), is_name_char)) {
            named = algo_named(name);
            // A well-formed but unknown name ends here instead of falling back to the length, so
            // "foo:" before 32 good digits is still refused. An empty name, as in ":ab12", goes
            // the same way.
            if (!named) return std::nullopt;
            value = text.substr(sep + 1);
        }
    }
    // Blanks are removed inside the value too, so a digest typed in groups or broken over lines is
    // accepted.
    std::string digits;
    for (char c : value)
        if (!is_ascii_blank(c)) digits.push_back(c);
    auto bytes = parse_hex(digits);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::optional<HashAlgo> algo = named ? named : algo_of_length(bytes->size());
    // A given name must agree with the length: "md5=" followed by 40 digits is 20 bytes against
    // 16, so there is no result.
    if (!algo || digest_length(*algo) != bytes->size()) return std::nullopt;
    return Hash{*algo, std::string(bytes->begin(), bytes->end()), HashOrigin::User};
}

// The explicit span picks the other overload. This one serves digests kept in a std::string, as
// Hash::value is.
std::string to_hex(std::string_view bytes) {
    return to_hex(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

// --- Hasher ----------------------------------------------------------------------------------------

struct Hasher::Evp {
    // Owned by this struct; EVP_MD_CTX_free accepts null, so a failed allocation needs no special
    // case.
    EVP_MD_CTX* ctx = nullptr;
    ~Evp() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(HashAlgo algo) : algo_(algo) {
    if (algo == HashAlgo::Crc32) {
        // With a null buffer, zlib returns the starting value for a new CRC.
        crc_ = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
        return;
    }
    evp_ = std::make_unique<Evp>();
    evp_->ctx = EVP_MD_CTX_new();
    if (evp_->ctx) EVP_DigestInit_ex(evp_->ctx, evp_of(algo), nullptr);
}

// Defaulted here and not in the header because unique_ptr needs the complete Evp to destroy it.
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

void Hasher::update(std::span<const std::uint8_t> bytes) {
    if (algo_ == HashAlgo::Crc32) {
        // zlib takes at most 4 GiB minus one per call.
        while (!bytes.empty()) {
            auto n = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
            // The running value goes back in with each call, so the result does not depend on how
            // the input is cut into pieces.
            crc_ = static_cast<std::uint32_t>(::crc32(crc_, bytes.data(), static_cast<uInt>(n)));
            bytes = bytes.subspan(n);
        }
        return;
    }
    if (evp_ && evp_->ctx) EVP_DigestUpdate(evp_->ctx, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> Hasher::finish() {
    if (algo_ == HashAlgo::Crc32) {
        // Highest byte first, matching the usual written form: 0xCBF43926 becomes CB F4 39 26,
        // which to_hex prints as "cbf43926".
        return {static_cast<std::uint8_t>(crc_ >> 24), static_cast<std::uint8_t>(crc_ >> 16),
                static_cast<std::uint8_t>(crc_ >> 8), static_cast<std::uint8_t>(crc_)};
    }
    // Sized for the largest digest, then cut to the length OpenSSL reports. An empty result means
    // that no digest could be made; it equals no checksum from parse_checksum, since those hold at
    // least four bytes.
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (!evp_ || !evp_->ctx || EVP_DigestFinal_ex(evp_->ctx, out.data(), &length) != 1) length = 0;
    out.resize(length);
    return out;
}

// --- Files -----------------------------------------------------------------------------------------

std::expected<std::vector<std::vector<std::uint8_t>>, platform::IoError> hash_file_multi(
    const std::filesystem::path& path, const std::vector<HashAlgo>& algos,
    std::atomic<std::uint64_t>* progress) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return platform::last_os_error();
    std::vector<Hasher> hashers;
    hashers.reserve(algos.size());
    for (HashAlgo a : algos) hashers.emplace_back(a);
    std::vector<std::uint8_t> buffer(kHashReadSize);
    for (;;) {
        // A read may return less than the buffer holds, so only n bytes are passed on. Zero is the
        // end of the file; an empty file therefore gets the digests of empty input.
        ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            return platform::last_os_error();
        }
        if (n == 0) break;
        std::span<const std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(n));
        for (Hasher& h : hashers) h.update(piece);
        // Bytes are counted once however many algorithms run. The counter is added to, never
        // reset, and keeps its partial sum when a later read fails.
        if (progress) progress->fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
    std::vector<std::vector<std::uint8_t>> digests;
    digests.reserve(hashers.size());
    for (Hasher& h : hashers) digests.push_back(h.finish());
    return digests;
}

std::expected<std::vector<std::uint8_t>, platform::IoError> hash_file(const std::filesystem::path& path,
                                                                      HashAlgo algo,
                                                                      std::atomic<std::uint64_t>* progress) {
    auto digests = hash_file_multi(path, {algo}, progress);
    if (!digests) return std::unexpected(std::move(digests.error()));
    // One algorithm went in, so a successful result has exactly one digest and front() is valid.
    return std::move(digests->front());
}

std::expected<std::string, platform::IoError> hash_file_hex(const std::filesystem::path& path, HashAlgo algo,
                                                            std::atomic<std::uint64_t>* progress) {
    auto digest = hash_file(path, algo, progress);
    if (!digest) return std::unexpected(std::move(digest.error()));
    return to_hex(*digest);
}

std::expected<std::optional<HashAlgo>, engine::DownloadFailure> check_digests(
    const std::vector<Hash>& expected, const std::vector<std::vector<std::uint8_t>>& digests) {
    std::optional<HashAlgo> warning;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Hash& want = expected[i];
        const bool matches =
            i < digests.size() && std::string(digests[i].begin(), digests[i].end()) == want.value;
        if (matches) continue;
        if (want.origin != HashOrigin::Server) {
            return std::unexpected(engine::fail::ChecksumMismatch{std::string(hash_display_name(want.algo))});
        }
        // The loop goes on after a server mismatch, since a later user or published one must still
        // fail the whole check. With several server mismatches the first is reported.
        if (!warning) warning = want.algo;
    }
    return warning;
}

std::expected<std::optional<HashAlgo>, engine::DownloadFailure> verify_file_multi(
    const std::filesystem::path& path, const std::vector<Hash>& expected,
    std::atomic<std::uint64_t>* progress) {
    std::vector<HashAlgo> algos;
    for (const Hash& h : expected) algos.push_back(h.algo);
    auto digests = hash_file_multi(path, algos, progress);
    if (!digests) {
        // An error with a system code goes through disk_error, so a vanished drive is reported as
        // such and not as a plain read error. Without a code, the original error is kept.
        if (digests.error().os_code != 0)
            return std::unexpected(engine::DownloadFailure(disk_error(digests.error().os_code, path)));
        return std::unexpected(engine::DownloadFailure::io(std::move(digests.error())));
    }
    return check_digests(expected, *digests);
}

std::expected<std::optional<HashAlgo>, engine::DownloadFailure> verify_file(
    const std::filesystem::path& path, const Hash& expected, std::atomic<std::uint64_t>* progress) {
    return verify_file_multi(path, {expected}, progress);
}

std::string server_checksum_warning(HashAlgo algo) {
    return "Downloaded, but the server's " + std::string(hash_display_name(algo)) +
           " checksum didn't match; the file may still be fine";
}

}  // namespace kzo::engine
