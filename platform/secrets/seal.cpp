/*
 * Seals texts with AES-256-GCM under a key kept in a file, and converts bytes to and from base64.
 * seal_bytes and unseal_bytes look up the key path, read the key from disk at each call and hand
 * the text to a SealKey. Only sealing may create the key file, since a fresh key could open
 * nothing that was sealed before. A sealed text is a version byte, a nonce, the ciphertext and a
 * tag, in that order. The one thing kept between calls is the path override, guarded by its mutex.
 */
#include "platform/secrets/seal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/secrets/random.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

// The key file: a magic that names the format, the key, and a check that finds a damaged file before it
// makes every seal fail to open.
constexpr std::string_view kKeyMagic = "KZOSEAL1";
constexpr std::size_t kKeyCheckSize = 8;
// 8 + SealKey::kSize + 8 bytes. read_key_file takes no other length, so a change to any of the
// three parts makes existing key files count as damaged.
constexpr std::size_t kKeyFileSize = kKeyMagic.size() + SealKey::kSize + kKeyCheckSize;

SealError key_unavailable(const fs::path& file, const std::string& why) {
    return {SealErrorKind::KeyUnavailable, "the seal key file " + file.string() + " cannot be used: " + why};
}

SealError key_damaged(const fs::path& file) {
    return {SealErrorKind::KeyDamaged, "the seal key file " + file.string() + " is damaged"};
}

SealError crypto_failure(std::string_view step) {
    return {SealErrorKind::Crypto, "sealing failed in " + std::string(step)};
}

// The first eight bytes of SHA-256 over the magic followed by the key. create_key_file stores it
// and read_key_file computes it again, so a change here makes existing key files count as damaged.
std::array<std::uint8_t, kKeyCheckSize> key_check(std::span<const std::uint8_t> key) {
    std::array<unsigned char, kKeyMagic.size() + SealKey::kSize> input{};
    std::memcpy(input.data(), kKeyMagic.data(), kKeyMagic.size());
    std::memcpy(input.data() + kKeyMagic.size(), key.data(), std::min(key.size(), SealKey::kSize));
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(input.data(), input.size(), digest.data());
    // The input holds a copy of the key. A plain memset just before the array dies could be
    // optimized away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(input.data(), input.size());
    std::array<std::uint8_t, kKeyCheckSize> check{};
    std::copy_n(digest.begin(), kKeyCheckSize, check.begin());
    return check;
}

// Clears a buffer that held key material or a secret before it goes back to the allocator.
struct Wiped {
    std::string bytes;
    Wiped() = default;
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Owns one descriptor, with -1 for none, and closes it on every way out of a function. It cannot
// be copied, or two owners would close the same number.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

using KeyBytes = std::array<std::uint8_t, SealKey::kSize>;

// The key in the file; none when there is no file. Anything else that goes wrong is an error: a file we
// cannot read may still hold the key that opens the user's secrets.
SealResult<std::optional<KeyBytes>> read_key_file(const fs::path& file) {
    // With O_NOFOLLOW a symbolic link as the last path component makes open fail, which is
    // reported as KeyUnavailable.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        const int err = errno;
        // ENOENT also covers a missing parent folder, which create_key_file makes later. Only this
        // case may lead to a new key.
        if (err == ENOENT) return std::optional<KeyBytes>{};
        return std::unexpected(key_unavailable(file, os_error_text(err)));
    }
    struct stat st {};
    // Looks at the open descriptor, not the path, so the file tested is the one read below. A
    // folder can be opened read-only and is turned away by the next test.
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(key_unavailable(file, os_error_text(errno)));
    if (!S_ISREG(st.st_mode)) return std::unexpected(key_damaged(file));

    Wiped content;
    content.bytes.resize(kKeyFileSize + 1);  // one more, to see a file that is too long
    std::size_t filled = 0;
    // read may return fewer bytes than asked, so it goes on until the buffer is full or the file
    // ends.
    while (filled < content.bytes.size()) {
        const ssize_t got = ::read(fd.get(), content.bytes.data() + filled, content.bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(key_unavailable(file, os_error_text(errno)));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // A file that is too long fills the extra byte and gives kKeyFileSize + 1; a cut one stays
    // below. An empty file is damaged, not missing, so it is never replaced by a new key.
    if (filled != kKeyFileSize) return std::unexpected(key_damaged(file));
    const std::string_view view(content.bytes.data(), kKeyFileSize);
    if (view.substr(0, kKeyMagic.size()) != kKeyMagic) return std::unexpected(key_damaged(file));

    KeyBytes key{};
    std::memcpy(key.data(), view.data() + kKeyMagic.size(), key.size());
    const auto check = key_check(key);
    const std::string_view stored_check = view.substr(kKeyMagic.size() + key.size());
    if (std::memcmp(stored_check.data(), check.data(), check.size()) != 0) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::unexpected(key_damaged(file));
    }
    return std::optional<KeyBytes>(key);
}

// The new name of a renamed file is stored in its folder, so syncing the file alone does not make
// the name survive a crash.
IoResult<void> fsync_folder(const fs::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return last_os_error();
    if (::fsync(fd.get()) != 0) return last_os_error();
    return {};
}

// Puts `from` at `to` unless something is already there; false when it was.
IoResult<bool> rename_no_replace(const fs::path& from, const fs::path& to) {
    // The kernel tests and moves in one step. A plain rename would silently replace a key that
    // another process had just put there, and whatever was sealed with it would no longer open.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EEXIST) return false;
    // EINVAL comes from a file system that does not know the flag, ENOSYS from a kernel without
    // the call. Other errors are real failures.
    if (err != EINVAL && err != ENOSYS) return std::unexpected(IoError::from_errno(err));
    // File systems without RENAME_NOREPLACE: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        err = errno;
        if (err == EEXIST) return false;
        return std::unexpected(IoError::from_errno(err));
    }
    ::unlink(from.c_str());
    // The link has already given the file its final name, so the result of removing the temporary
    // name does not matter.
    return true;
}

// Writes a new key to a private temporary file and moves it into place without replacing a key that another
// process made meanwhile; false when that happened (the caller then reads theirs).
SealResult<bool> create_key_file(const fs::path& file) {
    // A bare "seal.key" has an empty parent and becomes ".". The temporary file must be in the
    // same folder as the target, because neither a rename nor a hard link can cross file systems.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (auto made = create_private_folder(folder); !made)
        return std::unexpected(key_unavailable(file, made.error().text));

    KeyBytes key{};
    random_bytes(key);
    Wiped content;
    content.bytes.append(kKeyMagic);
    content.bytes.append(reinterpret_cast<const char*>(key.data()), key.size());
    const auto check = key_check(key);
    content.bytes.append(reinterpret_cast<const char*>(check.data()), check.size());
    OPENSSL_cleanse(key.data(), key.size());

    // For "seal.key" this is "seal.key.", 16 hexadecimal digits and ".tmp". O_EXCL below makes a
    // name that is already taken an error, so no existing file is written to.
    const fs::path temp = folder / (file.filename().string() + "." + random_hex(8) + ".tmp");
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return std::unexpected(key_unavailable(file, os_error_text(errno)));
    // Drops the temporary file on an error. The callers build the text from errno in the argument,
    // before the close and unlink in here can change errno. After release() the reset does
    // nothing.
    auto fail = [&](std::string why) -> SealResult<bool> {
        fd.reset();
        ::unlink(temp.c_str());
        return std::unexpected(key_unavailable(file, why));
    };
    // The umask can only take bits away, but be exact about it.
    if (::fchmod(fd.get(), 0600) != 0) return fail(os_error_text(errno));
    if (auto written = write_all(fd.get(), content.bytes); !written) return fail(written.error().text);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
    // Closed by hand to see the error that a destructor would swallow. release() comes first so
    // that ~Fd does not close the number again, when another thread may already have it for a
    // different file.
    if (::close(fd.release()) != 0) return fail(os_error_text(errno));

    auto moved = rename_no_replace(temp, file);
    if (!moved) return fail(moved.error().text);
    // Another process was first. Our key has sealed nothing yet, so it can be dropped.
    if (!*moved) {
        ::unlink(temp.c_str());
        return false;
    }
    // A failure here leaves the key file in place, and the next open_or_create reads it.
    if (auto synced = fsync_folder(folder); !synced)
        return std::unexpected(key_unavailable(file, synced.error().text));
    return true;
}

// Freeing the context also clears the key schedule inside it.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// EVP takes int lengths; feed long inputs in pieces.
constexpr std::size_t kChunk = 1u << 30;

}  // namespace

SealKey::~SealKey() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

// Never creates the file: a missing one is KeyUnavailable with the system's text for ENOENT. The
// double star goes through the result and then the optional.
SealResult<SealKey> SealKey::open(const fs::path& file) {
    auto read = read_key_file(file);
    if (!read) return std::unexpected(read.error());
    if (!*read) return std::unexpected(key_unavailable(file, os_error_text(ENOENT)));
    SealKey key(**read);
    OPENSSL_cleanse(read->value().data(), SealKey::kSize);
    return key;
}

SealResult<SealKey> SealKey::open_or_create(const fs::path& file) {
    // Two rounds at most: a key another process moved into place first is read on the second.
    for (int round = 0; round < 2; ++round) {
        auto read = read_key_file(file);
        if (!read) return std::unexpected(read.error());
        if (*read) {
            SealKey key(**read);
            OPENSSL_cleanse(read->value().data(), SealKey::kSize);
            return key;
        }
        // True and false are treated alike. The next round reads the file, so the key in use is
        // the one on disk and not one remembered from its making.
        auto created = create_key_file(file);
        if (!created) return std::unexpected(created.error());
    }
    // Reached only when the second round found no file either and went through create_key_file
    // again.
    return open(file);
}

// Returns version byte, nonce, ciphertext and tag in one string, written in place into a buffer of
// the final size. An empty text is valid and gives kSealOverhead bytes.
SealResult<std::string> SealKey::seal(std::string_view plain) const {
    std::string out(kSealOverhead + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    bytes[0] = kSealVersion;
    // GCM breaks down when a nonce is used twice with one key, so each call draws a new one.
    // Sealing the same text twice therefore gives different results.
    random_bytes(std::span<std::uint8_t>(bytes + 1, kSealNonceSize));

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::unexpected(crypto_failure("EVP_CIPHER_CTX_new"));
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce itself is handed over.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kSealNonceSize), nullptr) !=
            1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes_.data(), bytes + 1) != 1)
        return std::unexpected(crypto_failure("EVP_EncryptInit_ex"));
    // A null output buffer passes the byte as associated data: it enters the tag but is not
    // encrypted. unseal must feed the same byte at the same point.
    int len = 0;
    // The version byte is authenticated too.
    if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes, 1) != 1)
        return std::unexpected(crypto_failure("EVP_EncryptUpdate"));
    unsigned char* cipher = bytes + 1 + kSealNonceSize;
    std::size_t done = 0;
    while (done < plain.size()) {
        // A piece is at most 2^30 bytes and so fits an int. GCM gives out as many bytes as it
        // takes in, so len equals the piece and done stays in step with the input.
        const std::size_t piece = std::min(kChunk, plain.size() - done);
        if (EVP_EncryptUpdate(ctx.get(), cipher + done, &len,
                              reinterpret_cast<const unsigned char*>(plain.data() + done),
                              static_cast<int>(piece)) != 1)
            return std::unexpected(crypto_failure("EVP_EncryptUpdate"));
        done += static_cast<std::size_t>(len);
    }
    // Adds no bytes in GCM but completes the tag, so it has to come before the tag is fetched.
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + done, &len) != 1)
        return std::unexpected(crypto_failure("EVP_EncryptFinal_ex"));
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSealTagSize),
                            cipher + plain.size()) != 1)
        return std::unexpected(crypto_failure("EVP_CTRL_GCM_GET_TAG"));
    return out;
}

// Mirrors seal and checks the shape first, so Malformed means that the data does not look like
// ours, while Rejected means that the tag did not match.
SealResult<std::string> SealKey::unseal(std::string_view sealed) const {
    // Keeps the subtraction for cipher_size from wrapping and the nonce and tag inside the data.
    // Exactly kSealOverhead bytes is a sealed empty text.
    if (sealed.size() < kSealOverhead)
        return std::unexpected(SealError{SealErrorKind::Malformed, "the sealed data is too short"});
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    if (bytes[0] != kSealVersion)
        return std::unexpected(SealError{
            SealErrorKind::Malformed, "the sealed data has the unknown version " + std::to_string(bytes[0])});
    const std::size_t cipher_size = sealed.size() - kSealOverhead;
    const unsigned char* cipher = bytes + 1 + kSealNonceSize;
    // GCM_SET_TAG takes a non-const pointer; hand it a copy.
    std::array<unsigned char, kSealTagSize> tag{};
    std::memcpy(tag.data(), cipher + cipher_size, tag.size());

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::unexpected(crypto_failure("EVP_CIPHER_CTX_new"));
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kSealNonceSize), nullptr) !=
            1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes_.data(), bytes + 1) != 1)
        return std::unexpected(crypto_failure("EVP_DecryptInit_ex"));
    int len = 0;
    if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes, 1) != 1)
        return std::unexpected(crypto_failure("EVP_DecryptUpdate"));
    std::string plain(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::size_t done = 0;
    while (done < cipher_size) {
        const std::size_t piece = std::min(kChunk, cipher_size - done);
        // What comes out here is not yet authenticated. It stays in this function until the final
        // step has accepted the tag.
        if (EVP_DecryptUpdate(ctx.get(), out + done, &len, cipher + done, static_cast<int>(piece)) != 1) {
            OPENSSL_cleanse(plain.data(), plain.size());
            return std::unexpected(crypto_failure("EVP_DecryptUpdate"));
        }
        done += static_cast<std::size_t>(len);
    }
    // The expected tag must be set before the final call, which compares it with the computed one.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
        return std::unexpected(crypto_failure("EVP_CTRL_GCM_SET_TAG"));
    if (EVP_DecryptFinal_ex(ctx.get(), out + done, &len) != 1) {
        // Nothing of an unauthenticated text leaves here.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::unexpected(
            SealError{SealErrorKind::Rejected,
                      "the sealed data does not open: it was changed or sealed with another key"});
    }
    return plain;
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// Process-wide: the program seals with one key file; a test may name another.
std::mutex g_path_mutex;
// Empty means the default path.
std::optional<fs::path> g_path_override;
}  // namespace

// None when there is no config folder; seal_bytes and unseal_bytes turn that into KeyUnavailable.
std::optional<fs::path> default_seal_key_path() {
    auto config = user_config_home();
    if (!config) return std::nullopt;
    return *config / "kivodownloadmanager" / "seal.key";
}

// An empty value goes back to the default. No key is cached, so the next seal_bytes or
// unseal_bytes already uses the new path.
void set_seal_key_path(std::optional<fs::path> file) {
    std::lock_guard lock(g_path_mutex);
    g_path_override = std::move(file);
}

std::optional<fs::path> seal_key_path() {
    {
        // The lock covers only the copy of the override; the default path is worked out after it
        // is released.
        std::lock_guard lock(g_path_mutex);
        if (g_path_override) return g_path_override;
    }
    return default_seal_key_path();
}

// The first call on a new system makes the key file; later calls read the same one.
SealResult<std::string> seal_bytes(std::string_view plain) {
    auto file = seal_key_path();
    if (!file)
        return std::unexpected(
            SealError{SealErrorKind::KeyUnavailable, "there is no home folder for the seal key"});
    auto key = SealKey::open_or_create(*file);
    if (!key) return std::unexpected(key.error());
    return key->seal(plain);
}

SealResult<std::string> unseal_bytes(std::string_view sealed) {
    auto file = seal_key_path();
    if (!file)
        return std::unexpected(
            SealError{SealErrorKind::KeyUnavailable, "there is no home folder for the seal key"});
    // open, not open_or_create: with the file gone this fails and leaves no new key behind that
    // could not open the text anyway.
    auto key = SealKey::open(*file);
    if (!key) return std::unexpected(key.error());
    return key->unseal(sealed);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// A character's position is its 6-bit value, for encoding and for the table below.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte value to its 6-bit value, or to -1 outside the alphabet. "=" and white space are
// -1 too, so the decoders refuse them as data.
constexpr std::array<std::int8_t, 256> make_decode_table() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = make_decode_table();
}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes become four 6-bit values: "Man" is 0x4D616E, which splits into 19, 22, 5 and
        // 46, or "TWFu". The casts through unsigned char keep bytes above 0x7F from being
        // sign-extended.
        const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                                (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                                std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left, and the missing low bits count as zero: "M" gives "TQ==" and "Ma"
    // gives "TWE=".
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        if (rest == 2) n |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Takes no "=" at all. With canonical set, it refuses texts that no encoder would produce; without
// it, leftover bits are ignored and a lone "T" decodes to an empty string.
std::optional<std::string> base64_decode_unpadded(std::string_view text, bool canonical) {
    if (canonical && text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const std::int8_t value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        // count is how many low bits of bits are not yet given out. For "TWE" it goes 6, then 12
        // gives "M" and leaves 4, then 10 gives "a" and leaves 2. Older bits shift out at the top
        // and are masked off.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // "TWE" leaves the bits 00 and passes. "TWF" leaves 01 and is refused, though without
    // canonical it also decodes to "Ma".
    if (canonical && count > 0 && (bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return out;
}

// The strict, padded form: the length must be a multiple of four, and an empty text gives an empty
// string.
std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group may be short: "TQ==" has 2 data characters and gives one byte,
        // "TWE=" has 3 and gives two.
        const std::size_t data_chars = last ? 4 - padding : 4;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            n <<= 6;
            if (j >= data_chars) continue;  // a padding position, checked above to hold "="
            const std::int8_t value = kDecode[static_cast<unsigned char>(text[i + j])];
            if (value < 0) return std::nullopt;  // "=" inside the text lands here too
            n |= static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (data_chars >= 3) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (data_chars == 4) out.push_back(static_cast<char>(n & 0xFF));
        // Canonical form: the bits past the last whole byte must be zero.
        if (data_chars == 2 && (n & 0xFFFF) != 0) return std::nullopt;
        // "TWE=" has a zero low byte and passes; "TWF=" has 0x40 there and is refused, so each
        // byte string has just one accepted text.
        if (data_chars == 3 && (n & 0xFF) != 0) return std::nullopt;
    }
    return out;
}

}  // namespace kzo::platform
