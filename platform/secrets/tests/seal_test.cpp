/*
 * Tests sealing from the single key up to the user's default key, with the base64 helpers as a
 * separate last part. Keys live in temporary folders, and since a SealKey does not show its bytes,
 * two keys are compared by having one open what the other sealed. Tests of refusals check the
 * error kind, and those that find something bad at the key path also check that it was left
 * unchanged. The UserSeal tests change the process-wide key path, which their fixture resets after
 * each test.
 */
#include "platform/secrets/seal.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/tests/temp_folder.hpp"
#include "testing/file_text.hpp"

using namespace kzo::platform;
using kzo::platform::test_helpers::TempFolder;
namespace fs = std::filesystem;

namespace {

using kzo::testing::read_file;

// Truncation matters where DamagedFileIsReportedAndNeverReplaced writes its cases to one path: a
// shorter case must not keep the tail of a longer one.
void write_bytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. A
// path that cannot be examined gives 0, which matches none of the modes expected here.
unsigned mode_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The opened text, or the error in a form that cannot be mistaken for a secret.
std::string opened_text(const SealResult<std::string>& result) {
    return result ? *result : "<error: " + result.error().text + ">";
}

// Empty means the call succeeded, so comparing with an expected kind fails cleanly. Calling
// error() on a result that holds a value would be undefined.
std::optional<SealErrorKind> error_kind(const SealResult<std::string>& result) {
    if (result) return std::nullopt;
    return result.error().kind;
}

// Throws because a googletest ASSERT cannot be used in a function that returns a value; the
// exception fails the test. The same name in the same folder gives the same key again.
SealKey key_in(const TempFolder& folder, const std::string& name = "seal.key") {
    auto key = SealKey::open_or_create(folder.path() / name);
    if (!key) throw std::runtime_error(key.error().text);
    return *key;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Sealing with a key

TEST(Seal, RoundTripsAnyBytes) {
    TempFolder folder;
    const SealKey key = key_in(folder);
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
    // The empty text seals to 29 bytes, which is the version, nonce and tag alone. all_bytes
    // contains a zero byte, so treating the text as a C string would cut it short.
    const std::string cases[] = {"", "a", "p\xC3\xA4ssw\xC3\xB6rd", all_bytes, std::string(1 << 20, 'x')};
    for (const auto& plain : cases) {
        auto sealed = key.seal(plain);
        ASSERT_TRUE(sealed) << sealed.error().text;
        EXPECT_EQ(sealed->size(), plain.size() + kSealOverhead);
        EXPECT_EQ(static_cast<unsigned char>((*sealed)[0]), kSealVersion);
        // Shorter texts are left out: an empty one is found in any string, and one or two bytes
        // can turn up in the ciphertext by chance.
        if (plain.size() >= 8) {
            EXPECT_EQ(sealed->find(plain.substr(0, 8)), std::string::npos);  // not in the clear
        }
        auto opened = key.unseal(*sealed);
        ASSERT_TRUE(opened) << opened.error().text;
        EXPECT_EQ(*opened, plain);
    }
}

TEST(Seal, SealingTwiceGivesDifferentBytes) {
    TempFolder folder;
    const SealKey key = key_in(folder);
    const auto first = key.seal("same secret");
    const auto second = key.seal("same secret");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // Skips the version byte and compares the 12 nonce bytes that follow it.
    EXPECT_NE(first->substr(1, kSealNonceSize), second->substr(1, kSealNonceSize));  // fresh nonce each time
    EXPECT_EQ(opened_text(key.unseal(*first)), "same secret");
    EXPECT_EQ(opened_text(key.unseal(*second)), "same secret");
}

TEST(Seal, AnyChangedBitIsRefused) {
    // Every byte: the version, each nonce byte, each ciphertext byte and each tag byte.
    TempFolder folder;
    const SealKey key = key_in(folder);
    // Seven bytes of text make 36 sealed bytes, so the loops below try 72 changed copies.
    const auto sealed = key.seal("hunter2");
    ASSERT_TRUE(sealed);
    for (std::size_t i = 0; i < sealed->size(); ++i) {
        for (int bit : {0, 7}) {
            std::string changed = *sealed;
            changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
            const auto opened = key.unseal(changed);
            ASSERT_FALSE(opened) << "byte " << i << " bit " << bit;
            // Changing byte 0 turns version 1 into 0 or 129, neither of which is known, so the
            // data counts as Malformed. A change anywhere else leaves a readable layout and fails
            // authentication.
            EXPECT_EQ(opened.error().kind, i == 0 ? SealErrorKind::Malformed : SealErrorKind::Rejected);
        }
    }
}

TEST(Seal, ShortOrCutDataIsRefused) {
    TempFolder folder;
    const SealKey key = key_in(folder);
    const auto sealed = key.seal("hunter2");
    ASSERT_TRUE(sealed);
    // Covers sizes 0 to 28. At 29 bytes the data could be a sealed empty text, so the size alone
    // no longer rules it out.
    for (std::size_t size = 0; size < kSealOverhead; ++size) {
        const auto opened = key.unseal(sealed->substr(0, size));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, SealErrorKind::Malformed) << size;
    }
    // Long enough to parse, but cut or extended: the tag no longer matches.
    EXPECT_EQ(error_kind(key.unseal(sealed->substr(0, sealed->size() - 1))), SealErrorKind::Rejected);
    // The tag is the last 16 bytes, so one byte added at the end shifts what is taken for the tag.
    EXPECT_EQ(error_kind(key.unseal(*sealed + "x")), SealErrorKind::Rejected);
}

TEST(Seal, AnotherKeyDoesNotOpen) {
    TempFolder folder;
    // Two names make two key files, each with its own random key.
    const SealKey mine = key_in(folder, "mine.key");
    const SealKey theirs = key_in(folder, "theirs.key");
    const auto sealed = mine.seal("secret");
    ASSERT_TRUE(sealed);
    const auto opened = theirs.unseal(*sealed);
    ASSERT_FALSE(opened);
    // The same kind as for changed bytes: authentication cannot tell a wrong key from altered
    // data.
    EXPECT_EQ(opened.error().kind, SealErrorKind::Rejected);
}

// ---------------------------------------------------------------------------------------------------------
// The key file

TEST(SealKeyFile, MadeOnFirstUsePrivateAndKept) {
    TempFolder folder;
    // Neither folder exists yet, so both levels have to be made, and both are checked for mode
    // 0700 below.
    const fs::path dir = folder.path() / "config" / "kivodownloadmanager";
    const fs::path file = dir / "seal.key";
    ::umask(022);  // a usual umask must not widen what we make
    auto key = SealKey::open_or_create(file);
    ASSERT_TRUE(key) << key.error().text;
    // Files and folders made with the usual 0666 and 0777 would end up as 0644 and 0755 under this
    // umask, so these checks fail unless tighter modes are asked for.
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(folder.path() / "config"), 0700u);
    const std::string bytes = read_file(file);
    // Longer than the 32 key bytes; the damage cases in the next test change a magic at the front
    // and a check byte at the end.
    EXPECT_EQ(bytes.size(), 48u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // Opening again reads the same key and leaves the file alone.
    const auto sealed = key->seal("secret");
    ASSERT_TRUE(sealed);
    auto again = SealKey::open_or_create(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(opened_text(again->unseal(*sealed)), "secret");
    auto read_only = SealKey::open(file);
    ASSERT_TRUE(read_only);
    EXPECT_EQ(opened_text(read_only->unseal(*sealed)), "secret");
    EXPECT_EQ(read_file(file), bytes);
}

TEST(SealKeyFile, DamagedFileIsReportedAndNeverReplaced) {
    TempFolder folder;
    const fs::path good = folder.path() / "good.key";
    ASSERT_TRUE(SealKey::open_or_create(good));
    const std::string valid = read_file(good);
    // Flips one bit and keeps the length, so a size check alone cannot catch the change.
    auto flipped = [&](std::size_t at) {
        std::string bytes = valid;
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first three cases have the wrong length; the other four are 48 bytes long, like a good
    // file. A changed key byte that went unnoticed would give a usable but different key, and
    // everything sealed before would be Rejected.
    const Case cases[] = {
        {"empty", ""},
        {"one byte short", valid.substr(0, valid.size() - 1)},
        {"one byte long", valid + "x"},
        {"changed magic", flipped(0)},
        {"changed key byte", flipped(20)},
        {"changed check byte", flipped(valid.size() - 1)},
        {"hex text instead of bytes", std::string(48, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / "damaged.key";
        write_bytes(file, c.bytes);
        // Both ways of opening must refuse. open_or_create in particular must not take a damaged
        // file for a missing one.
        for (bool create : {true, false}) {
            const auto key = create ? SealKey::open_or_create(file) : SealKey::open(file);
            ASSERT_FALSE(key);
            EXPECT_EQ(key.error().kind, SealErrorKind::KeyDamaged);
            // The message names the file, so a user can find out which one is damaged.
            EXPECT_NE(key.error().text.find(file.string()), std::string::npos) << key.error().text;
        }
        // Unchanged after both calls. A new key written here would not open anything sealed under
        // the old one.
        EXPECT_EQ(read_file(file), c.bytes);
    }
}

TEST(SealKeyFile, SomethingElseAtThePathIsNotReplaced) {
    TempFolder folder;
    // A folder where the file should be.
    const fs::path as_folder = folder.path() / "folder.key";
    fs::create_directory(as_folder);
    auto key = SealKey::open_or_create(as_folder);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, SealErrorKind::KeyDamaged);
    EXPECT_TRUE(fs::is_directory(as_folder));

    // A link is not followed (it could point at someone else's file) and stays as it is.
    const fs::path target = folder.path() / "target.key";
    // The target is a good key, so the refusal below can only come from the link itself.
    ASSERT_TRUE(SealKey::open_or_create(target));
    const fs::path link = folder.path() / "link.key";
    fs::create_symlink(target, link);
    key = SealKey::open_or_create(link);
    ASSERT_FALSE(key);
    // Counted as a file that cannot be read, unlike the folder above, which is there but holds no
    // key.
    EXPECT_EQ(key.error().kind, SealErrorKind::KeyUnavailable);
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(SealKeyFile, UnreadableFileIsReportedAndNeverReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its mode";
    TempFolder folder;
    const fs::path file = folder.path() / "seal.key";
    ASSERT_TRUE(SealKey::open_or_create(file));
    // Read before the mode is taken away, since this process could not read the file afterwards.
    const std::string bytes = read_file(file);
    ::chmod(file.c_str(), 0);
    const auto key = SealKey::open_or_create(file);
    ASSERT_FALSE(key);
    // Not KeyDamaged: the contents were never seen, so nothing can be said about them.
    EXPECT_EQ(key.error().kind, SealErrorKind::KeyUnavailable);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(read_file(file), bytes);
}

TEST(SealKeyFile, FolderThatCannotBeMadeIsAnError) {
    TempFolder folder;
    // A plain file where a folder is needed stops even root, so unlike the test above this one
    // needs no skip.
    write_bytes(folder.path() / "plain-file", "x");
    const auto key = SealKey::open_or_create(folder.path() / "plain-file" / "seal.key");
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, SealErrorKind::KeyUnavailable);
}

TEST(SealKeyFile, OpenWithoutCreateDoesNotMakeOne) {
    TempFolder folder;
    const fs::path file = folder.path() / "seal.key";
    const auto key = SealKey::open(file);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, SealErrorKind::KeyUnavailable);
    EXPECT_FALSE(fs::exists(file));
}

TEST(SealKeyFile, ProcessesRacingOnFirstUseAgreeOnOneKey) {
    // Every thread stands in for a process that found no key: all must end up with the one that was kept.
    TempFolder folder;
    const fs::path file = folder.path() / "kivodownloadmanager" / "seal.key";
    constexpr int kThreads = 8;
    // One slot for each thread, sized before they start, so the threads write to separate elements
    // and need no lock.
    std::vector<std::optional<std::string>> sealed(kThreads);
    {
        // Leaving this block destroys the vector and joins the threads before their results are
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                auto key = SealKey::open_or_create(file);
                if (key) {
                    // Each thread seals at once with the key it was handed. Had it got a key that
                    // then lost the race, the kept key could not open its text. A failure leaves
                    // the slot empty, and the main thread reports it.
                    if (auto s = key->seal("secret " + std::to_string(t))) sealed[t] = *s;
                }
            });
        }
    }
    // open and not open_or_create, so this step cannot make a key that was missing.
    auto kept = SealKey::open(file);
    ASSERT_TRUE(kept);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(sealed[t]) << t;
        EXPECT_EQ(opened_text(kept->unseal(*sealed[t])), "secret " + std::to_string(t));
    }
    // Only the key file remains, so the threads that lost the race left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------------------------------------------------
// The user's key

class UserSeal : public testing::Test {
  protected:
    // Runs even after a failed ASSERT in the body. Without it later tests would look for the key
    // in a folder that is gone.
    void TearDown() override { set_seal_key_path(std::nullopt); }
    TempFolder folder_;
};

TEST_F(UserSeal, DefaultKeyLivesInTheConfigFolder) {
    const std::string config = (folder_.path() / "config").string();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the text that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    set_seal_key_path(std::nullopt);
    const fs::path expected = fs::path(config) / "kivodownloadmanager" / "seal.key";
    EXPECT_EQ(default_seal_key_path(), expected);
    EXPECT_EQ(seal_key_path(), expected);
    // No assertion stands between changing XDG_CONFIG_HOME and putting it back. A failed ASSERT
    // would return early and leave the variable pointing into the temporary folder, so the results
    // are kept and checked afterwards.
    const auto sealed = seal_bytes("secret");
    // When sealing failed there is nothing to unseal, so its error is carried over instead of
    // reading a missing value.
    const auto opened =
        sealed ? unseal_bytes(*sealed) : SealResult<std::string>(std::unexpected(sealed.error()));
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(sealed) << sealed.error().text;
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ(*opened, "secret");
    EXPECT_EQ(mode_of(expected), 0600u);
    EXPECT_EQ(mode_of(expected.parent_path()), 0700u);
}

TEST_F(UserSeal, OverriddenPathIsUsed) {
    // The "elsewhere" folder does not exist, so the first seal_bytes has to make it along with the
    // key.
    const fs::path file = folder_.path() / "elsewhere" / "test.key";
    set_seal_key_path(file);
    EXPECT_EQ(seal_key_path(), file);
    const auto sealed = seal_bytes("secret");
    ASSERT_TRUE(sealed) << sealed.error().text;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(opened_text(unseal_bytes(*sealed)), "secret");
    // The same bytes under another user's key do not open.
    set_seal_key_path(folder_.path() / "other.key");
    // Sealing makes the second key. Without this step the unseal below would report KeyUnavailable
    // and not Rejected.
    ASSERT_TRUE(seal_bytes("x"));
    EXPECT_EQ(error_kind(unseal_bytes(*sealed)), SealErrorKind::Rejected);
}

TEST_F(UserSeal, UnsealingNeverMakesAKey) {
    const fs::path file = folder_.path() / "seal.key";
    set_seal_key_path(file);
    // The bytes start with version 1 and exceed the 29-byte minimum, so the missing key is the
    // fault to report and not the shape of the data.
    const auto opened = unseal_bytes(std::string(40, '\x01'));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, SealErrorKind::KeyUnavailable);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(UserSeal, FailureIsAnErrorNotClearText) {
    const fs::path file = folder_.path() / "seal.key";
    write_bytes(file, "damaged");
    set_seal_key_path(file);
    const auto sealed = seal_bytes("secret");
    ASSERT_FALSE(sealed);
    // The key's own error reaches the caller through seal_bytes, and the damaged file is not
    // replaced to make sealing work.
    EXPECT_EQ(sealed.error().kind, SealErrorKind::KeyDamaged);
    EXPECT_EQ(read_file(file), "damaged");
}

// ---------------------------------------------------------------------------------------------------------
// Base64

TEST(Base64, Rfc4648Vectors) {
    // One leftover byte needs two padding characters and two need one. "f" is 01100110: its first
    // six bits are 25, "Z", and the last two with four zero bits added are 32, "g", which gives
    // "Zg==".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},  // the two characters past the letters and digits
        {std::string_view("\0\0\0", 3), "AAAA"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(base64_encode(plain), text);
        EXPECT_EQ(base64_decode(text), std::string(plain)) << text;
    }
}

TEST(Base64, EveryByteRoundTrips) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    // The parts are 256, 255, 254 and 253 bytes long, which leave 1, 0, 2 and 1 over when divided
    // by three, so each form of padding occurs.
    for (std::size_t cut = 0; cut < 4; ++cut) {
        const std::string part = bytes.substr(cut);
        EXPECT_EQ(base64_decode(base64_encode(part)), part);
    }
}

TEST(Base64, StrictDecodingRefuses) {
    // The unused-bit cases matter because dropping those bits would give one value several
    // spellings: "h" is 100001, and without its last four bits "Zh==" would also read as "f".
    const std::string_view cases[] = {
        "Zg",        // padding missing
        "Zg=",       // padding cut short
        "Zg===",     // too much padding
        "Z===",      // three padding characters
        "====",      // nothing but padding
        "Zh==",      // unused bits set: not the canonical form of "f"
        "Zm9=",      // unused bits set: not the canonical form of "fo"
        "Zg==Zm9v",  // padding before the end
        "Z=g=",      // padding inside a group
        "Zm9v\n",    // white space, at the end or inside
        "Zm9\n",    " Zm9",       "Zm 9",
        "Zm-v",  // the URL-safe alphabet is another one
        "Zm_v",     "Z\xC3\xA4v", std::string_view("Zm\0v", 4),
    };
    // A refusal gives no partial result. PrintToString keeps the newline and the zero byte visible
    // in a failure message.
    for (const auto& text : cases)
        EXPECT_EQ(base64_decode(text), std::nullopt) << testing::PrintToString(text);
}
