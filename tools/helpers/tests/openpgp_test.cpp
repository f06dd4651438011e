/*
 * Checks signature verification against what gpg itself produces, then the packet reader and the
 * armour decoder on short hand-made input, and last the built-in Node.js keys by their
 * fingerprints. The gpg home and its keys are made once and shared by the suite's tests, which
 * only sign and export with them. Damaged input must be refused without a crash, whether it is a
 * signature, an armour or a packet.
 */
#include "tools/helpers/openpgp.hpp"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <algorithm>
#include <random>

#include "testing/installed.hpp"
#include "testing/release_world.hpp"
#include "tools/helpers/builtin_keys.hpp"
#include "tools/helpers/marks.hpp"

namespace kzo::tools {
namespace {

// Keys and signatures made by gpg once for the whole suite (key generation is slow).
class OpenPgpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gpg_ = new testing::GpgHome();
        ed_ = gpg_->make_key("ed <ed@test>", "ed25519");
        rsa_ = gpg_->make_key("rsa <rsa@test>", "rsa2048");
        // The main key may only certify, so a signature in its name has to come from the signing
        // subkey added next.
        sub_ = gpg_->make_key("sub <sub@test>", "rsa2048", "cert");
        gpg_->add_signing_subkey(sub_, "rsa2048");
        weak_ = gpg_->make_key("weak <weak@test>", "rsa1024");
    }
    static void TearDownTestSuite() {
        delete gpg_;
        gpg_ = nullptr;
    }
    static std::string key(const std::string& fpr) { return gpg_->export_key(fpr); }
    // Checks at the present time; the expiry test calls verify_openpgp itself to choose another
    // moment.
    static bool check(const std::string& fpr, const std::string& data, const std::string& sig) {
        return verify_openpgp(key(fpr), data, sig, read_unix_time());
    }

    static inline testing::GpgHome* gpg_ = nullptr;
    static inline std::string ed_, rsa_, sub_, weak_;
    const std::string data_ = "0011  yt-dlp_linux.zip\n";
};

TEST_F(OpenPgpTest, GpgSignaturesVerifyByTheirKeyOnly) {
    struct Case {
        const char* what;
        std::string signer;
        std::string checker;
        bool armour;
        std::vector<std::string> extra;
        bool verifies;
    };
    // The last three rows are sound signatures by the very key they are checked with, and are
    // refused by rule: the key is too short, the signature is of the text kind, or its digest is
    // SHA-1.
    const Case cases[] = {
        {"ed25519 armoured", ed_, ed_, true, {}, true},
        {"ed25519 binary", ed_, ed_, false, {}, true},
        {"rsa sha256", rsa_, rsa_, false, {"--digest-algo", "SHA256"}, true},
        {"rsa sha512", rsa_, rsa_, true, {"--digest-algo", "SHA512"}, true},
        {"signing subkey", sub_, sub_, true, {}, true},
        {"another key", rsa_, ed_, true, {}, false},
        {"a 1024-bit key", weak_, weak_, true, {}, false},
        {"canonical text signature", ed_, ed_, true, {"--textmode"}, false},
        {"sha1", rsa_, rsa_, true, {"--digest-algo", "SHA1"}, false},
    };
    for (const Case& c : cases) {
        std::string sig = gpg_->sign(c.signer, data_, c.armour, c.extra);
        // Without a signature the rows that expect a refusal would pass for the wrong reason.
        ASSERT_FALSE(sig.empty()) << c.what;
        EXPECT_EQ(check(c.checker, data_, sig), c.verifies) << c.what;
    }
}

TEST_F(OpenPgpTest, ASignatureExpiresAtItsTime) {
    const std::string sig = gpg_->sign(ed_, data_, true, {"--default-sig-expire", "1d"});
    EXPECT_TRUE(verify_openpgp(key(ed_), data_, sig, read_unix_time()));
    // The signature lasts 86400 seconds, and the check is made 172800 seconds from now.
    EXPECT_FALSE(verify_openpgp(key(ed_), data_, sig, read_unix_time() + 2 * 86400));
}

// The byte range of the unhashed subpackets of a binary signature packet: not signed, so changes there
// that keep the packet readable may still verify.
std::pair<std::size_t, std::size_t> unhashed_range(const std::string& sig) {
    const unsigned char first = static_cast<unsigned char>(sig[0]);
    // The low two bits of an old-format header give the size of the length field: 1, 2 or 4 bytes,
    // plus the header byte itself. A first byte of 0x89 has 01 there, so the body starts at 3.
    const std::size_t head = (first & 0x3) == 0 ? 2 : (first & 0x3) == 1 ? 3 : 5;
    auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(sig[i])); };
    // In a version 4 signature four single bytes (version, type and two algorithms) come before
    // the two-byte length of the hashed part.
    const std::size_t hashed = (at(head + 4) << 8) | at(head + 5);
    // With a header of 3 and a hashed part of 51 bytes the range starts at 3 + 6 + 51 = 60. An
    // unhashed part of 10 bytes then gives 60 to 72, as its two length bytes belong to the range
    // and the end is not included.
    const std::size_t start = head + 6 + hashed;
    return {start, start + 2 + ((at(start) << 8) | at(start + 1))};
}

TEST_F(OpenPgpTest, ArmourVariantsAndDamage) {
    const std::string sig = gpg_->sign(ed_, data_, true);
    EXPECT_FALSE(check(ed_, data_ + "x", sig));
    std::string crlf;
    // Mail and Windows tools change line ends, and the armour must read the same with them.
    for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(check(ed_, data_, crlf));
    std::string commented = sig;
    // Header lines stand right after the first line and need a colon, which is why this one is
    // accepted and the next one is not.
    commented.insert(commented.find('\n') + 1, "Comment: made in a test\n");
    EXPECT_TRUE(check(ed_, data_, commented));
    std::string bad_header = sig;
    bad_header.insert(bad_header.find('\n') + 1, "NoColonHere\n");
    EXPECT_FALSE(check(ed_, data_, bad_header));
    // Without its checksum line the armour still reads; with a wrong one it does not.
    std::size_t eq = sig.rfind("\n=");
    ASSERT_NE(eq, std::string::npos);
    // Keeps the line break before the checksum line and goes on after the one that ends it, so the
    // end line still starts on a line of its own.
    std::string no_crc = sig.substr(0, eq + 1) + sig.substr(sig.find('\n', eq + 1) + 1);
    EXPECT_TRUE(check(ed_, data_, no_crc));
    std::string wrong_crc = sig;
    // eq is the line break and eq + 1 the equals sign, so this is the first character of the
    // checksum; the choice makes sure that it changes.
    wrong_crc[eq + 2] = wrong_crc[eq + 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(check(ed_, data_, wrong_crc));
}

TEST_F(OpenPgpTest, MutatedSignaturesNeverVerifyAndNeverCrash) {
    const std::string sig = gpg_->sign(rsa_, data_, false);
    const std::string block = key(rsa_);
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
        std::string m = sig;
        const auto [skip_from, skip_to] = unhashed_range(sig);
        std::size_t at = rng() % m.size();
        if (at >= skip_from && at < skip_to) continue;
        // The XOR value lies between 1 and 255, never 0, so the byte is sure to differ.
        m[at] = static_cast<char>(m[at] ^ (1 + rng() % 255));
        EXPECT_FALSE(verify_openpgp(block, data_, m, read_unix_time())) << "byte " << at;
        // The length is at most one less than the whole, so something is always missing.
        std::string cut = sig.substr(0, rng() % sig.size());
        EXPECT_FALSE(verify_openpgp(block, data_, cut, read_unix_time()));
    }
    for (int i = 0; i < 200; ++i) {
        std::string m = block;
        // The result is not compared: the new byte may equal the old one or fall where it does not
        // matter to the signature. What counts is that a damaged key block is read without a
        // crash.
        m[rng() % m.size()] = static_cast<char>(rng() % 256);
        (void)verify_openpgp(m, data_, sig, read_unix_time());
    }
}

TEST(OpenPgpPackets, RefuseWhatTheyCannotReadWhole) {
    // Empty input is a valid list of no packets, not an error. The strings below give their length
    // where a zero byte would otherwise end them early.
    EXPECT_TRUE(read_packets("")->empty());
    EXPECT_FALSE(read_packets("\x01"));                          // no packet bit
    EXPECT_FALSE(read_packets(std::string("\xC2\x05\x01", 3)));  // body longer than what remains
    EXPECT_FALSE(read_packets(std::string("\xC2\xE0", 2)));      // partial body length
    EXPECT_FALSE(read_packets(std::string("\x8B\x00", 2)));      // indeterminate old length
    // The same tag in both header forms: 0xC2 is a new-format header with tag 2, and 0x88 an
    // old-format one with tag 2 and a one-byte length. Each body is a single byte.
    auto two = read_packets(std::string("\xC2\x01\x04\x88\x01\x05", 6));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[1].tag, 2);
    EXPECT_FALSE(dearmour("-----BEGIN PGP SIGNATURE-----\n\nAAAA\n", "SIGNATURE"));  // no end line
    EXPECT_EQ(*dearmour("-----BEGIN PGP SIGNATURE-----\n\nAAEC\n-----END PGP SIGNATURE-----\n", "SIGNATURE"),
              std::string("\x00\x01\x02", 3));
    // One padding sign leaves two bytes, 16 of the 18 bits. F stands for 000101, so the two bits
    // left over are 01; they must be zero, and the text is refused.
    EXPECT_FALSE(
        dearmour("-----BEGIN PGP SIGNATURE-----\n\nAAF=\n-----END PGP SIGNATURE-----\n", "SIGNATURE"));
}

// A built-in key's version 4 fingerprint: SHA-1 over its public key packet, in capital hex.
std::string fingerprint(std::string_view block) {
    // Failures come back as words, which then show up in the compared list instead of a
    // fingerprint.
    auto bytes = dearmour(block, "PUBLIC KEY BLOCK");
    if (!bytes) return "unreadable";
    auto packets = read_packets(*bytes);
    if (!packets || packets->empty() || (*packets)[0].tag != 6) return "no public key";
    const std::string& body = (*packets)[0].body;
    // The hash covers the byte 0x99 and the body's length in two bytes, high one first, before the
    // body: 525 bytes give 99 02 0D.
    std::string framed = {'\x99', static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xFF)};
    framed += body;
    unsigned char digest[SHA_DIGEST_LENGTH];
    ::SHA1(reinterpret_cast<const unsigned char*>(framed.data()), framed.size(), digest);
    std::string hex;
    for (unsigned char c : digest) {
        hex += "0123456789ABCDEF"[c >> 4];
        hex += "0123456789ABCDEF"[c & 0xF];
    }
    return hex;
}

// Node.js releases are trusted only under the keys of the people who release it now; a key of someone who
// signed earlier releases only does not make a checksum list good.
TEST(OpenPgpKeys, NodeReleasesAreCheckedOnlyWithTheCurrentReleasersKeys) {
    std::vector<std::string> built_in;
    for (std::string_view key : detail::kNodeKeys) built_in.push_back(fingerprint(key));
    // The built-in order does not matter, but the expected list has to stay sorted. A key added or
    // removed on one side alone fails the test.
    std::ranges::sort(built_in);
    EXPECT_EQ(built_in,
              (std::vector<std::string>{
                  "108F52B48DB57BB0CC439B2997B01419BD92F80A", "5BE8A3F6C8A5C01D106C0AD820B1A390B168D356",
                  "655F3B5C1FB3FA8D1A0CA6BDE4A7D232B936D2FD", "890C08DB8579162FEE0DF9DB8BEAB4DFCF555EF4",
                  "A363A499291CBBC940DD62E41F10027AF002F8B0", "C82FA3AE1CBEDC6BE46B9360C43CEC45C17AB93C",
                  "CC68F5A3106FF448322E48ED27F5E38D5B0A215F", "DD792F5973C6DE52C432CBDAC77ABFA00DDBF2B7"}));
}

}  // namespace
}  // namespace kzo::tools
