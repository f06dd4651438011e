/*
 * Checks which links are kept, how the form is decoded and how the encrypted list is opened.
 * encrypt() plays the page's part with OpenSSL, so the decryption is tested against text made
 * independently of it. Most keys are read straight from jk's text; the JkFallback tests set up the
 * proxy-script runner for those that have to be computed.
 */
#include "cnl/links.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>

#include "engine/net/proxy/pac_run.hpp"
#include "platform/runtime/log.hpp"
#include "platform/secrets/seal.hpp"

namespace kzo::cnl {
namespace {

const std::string kKeyHex = "31323334353637383930616263646566";  // "1234567890abcdef"
const std::string kKey = "1234567890abcdef";

// AES-128-CBC without padding, the text zero-filled to whole blocks, as a page makes it.
std::string encrypt(std::string plain, const std::string& key = kKey) {
    plain.resize((plain.size() + 15) / 16 * 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, k, k);
    // OpenSSL pads by default and would add a whole block to text that already fills its blocks.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    // Writes after the n bytes already there; with padding off it adds nothing, so the result is
    // as long as the filled text.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    return platform::base64_encode(out);
}

struct LocalCase {
    std::string url;
    bool local;
};
class IsLocalLink : public ::testing::TestWithParam<LocalCase> {};
TEST_P(IsLocalLink, Table) {
    EXPECT_EQ(is_local_link(GetParam().url), GetParam().local) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(
    Table, IsLocalLink,
    ::testing::Values(LocalCase{"http://localhost/a", true}, LocalCase{"http://fileserver/a", true},
                      LocalCase{"http://nas.lan/a", true}, LocalCase{"http://box.home.arpa./a", true},
                      LocalCase{"http://192.168.1.10:8080/a", true}, LocalCase{"http://10.1.2.3/", true},
                      LocalCase{"http://[::1]/", true}, LocalCase{"http://[fe80::1]/", true},
                      LocalCase{"http://[::ffff:192.168.0.1]/", true}, LocalCase{"http://0x7f.1/", true},
                      LocalCase{"http://[2002:c0a8:0101::1]/", true},
                      LocalCase{"http://[64:ff9b:1::1]/", true}, LocalCase{"http://[fec0::1]/", true},
                      LocalCase{"http://100.64.0.1/", true}, LocalCase{"http://203.0.113.5/", false},
                      LocalCase{"http://[2001:db8::1]/", false},
                      LocalCase{"http://[::ffff:203.0.113.5]/", false},
                      LocalCase{"http://172.32.0.1/", false}, LocalCase{"http://192.0.2.1/", false},
                      LocalCase{"http://[2002:cb00:7105::1]/", false},
                      LocalCase{"https://files.example.com/x", false}));

TEST(TakeLinks, LinesTrimmedRepeatsAndSchemes) {
    // Has to exist before take_links() runs, to catch the line it logs.
    log::Capture logs;
    auto links = take_links(
        " http://a.example/1 \r\n\r\n\thttp://a.example/2\nHTTP://a.example/2\nhttp://a.example/2\n"
        "mailto:x@y.z\nfile:///etc/passwd\nmagnet:?xt=urn:btih:abc\nftp://f.example/x\n"
        "http://localhost/\nhttp://10.0.0.1/\n");
    // Repeats are compared letter for letter, so the link with HTTP in capitals stays beside the
    // other. The mail, file and magnet lines are dropped without being counted: the 2 in the log
    // are localhost and 10.0.0.1.
    EXPECT_EQ(links, (std::vector<std::string>{"http://a.example/1", "http://a.example/2",
                                               "HTTP://a.example/2", "ftp://f.example/x"}));
    EXPECT_NE(logs.text().find("Click'n'Load: 2 link(s) to this computer or its network left out"),
              std::string::npos)
        << logs.text();
}

TEST(DecryptCnl, KeysAndCipherTexts) {
    const std::string crypted = encrypt("http://a.example/1\r\nhttp://b.example/2");
    auto links = decrypt_cnl_links(crypted, "function f(){ return '" + kKeyHex + "'; }");
    ASSERT_TRUE(links);
    EXPECT_EQ(*links, (std::vector<std::string>{"http://a.example/1", "http://b.example/2"}));
    // Capitals, double quotes and blanks inside the quotes; line breaks inside crypted.
    std::string upper = "4142434445464748494A4B4C4D4E4F50";  // "ABCDEFGHIJKLMNOP"
    std::string broken = encrypt("http://c.example/", "ABCDEFGHIJKLMNOP");
    // Blanks and line breaks within the base64 are passed over, even in the middle of it.
    broken.insert(4, "\r\n ");
    auto other = decrypt_cnl_links(broken, "return \"  " + upper + " \"");
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, std::vector<std::string>{"http://c.example/"});
    // The first "return" here is the start of a longer word, and the key after the second is not
    // taken. The next lines try 31 digits, 33 digits and no quotes.
    EXPECT_FALSE(decrypt_cnl_links(crypted, "returned; return '" + kKeyHex + "'"));
    EXPECT_FALSE(decrypt_cnl_links(crypted, "return '" + kKeyHex.substr(1) + "'"));
    EXPECT_FALSE(decrypt_cnl_links(crypted, "return '" + kKeyHex + "0'"));
    EXPECT_FALSE(decrypt_cnl_links(crypted, "return " + kKeyHex));
    // 20 bytes are valid base64 but not a whole number of 16-byte blocks. Below, an equals sign in
    // the middle breaks the base64 itself.
    EXPECT_FALSE(
        decrypt_cnl_links(platform::base64_encode(std::string(20, 'x')), "return '" + kKeyHex + "'"));
    EXPECT_FALSE(decrypt_cnl_links("QUJD=RA", "return '" + kKeyHex + "'"));
    EXPECT_FALSE(decrypt_cnl_links("", "return '" + kKeyHex + "'"));
}

// When the return statement gives no key, jk's f() runs in the proxy-script runner, within a second.
class JkFallback : public ::testing::Test {
  protected:
    void SetUp() override {
        net::use_pac_runner(std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager-pac");
    }
    // Takes the runner away again, so that tests outside this fixture run without it.
    void TearDown() override { net::use_pac_runner(std::nullopt); }
};

TEST_F(JkFallback, FOfJkGivesTheKeyAndAnythingElseNothing) {
    const std::string crypted = encrypt("http://a.example/1");
    // The return statement holds an expression and no quoted digits, so the key is known only once
    // f() has run and k is set.
    auto links = decrypt_cnl_links(crypted, "function f(){ return k + ''; } var k = '" + kKeyHex + "';");
    ASSERT_TRUE(links);
    EXPECT_EQ(*links, std::vector<std::string>{"http://a.example/1"});
    EXPECT_FALSE(decrypt_cnl_links(crypted, "function f(){ return 'short'; }"));
    // This script never ends by itself; the runner's time limit turns it into no answer.
    EXPECT_FALSE(decrypt_cnl_links(crypted, "function f(){ for(;;){} }"));
    EXPECT_FALSE(decrypt_cnl_links(crypted, "function f(){ return dnsResolve('example.com'); }"));
    EXPECT_FALSE(decrypt_cnl_links(
        crypted, std::string(kMaxJkBytes + 1, ' ') + "function f(){ return '" + "x" + "'; }"));
}

TEST(DecodeForm, PlusEscapesBadBytesAndRepeats) {
    auto form = decode_form("urls=http%3A%2F%2Fa.example%2F1+x&urls=last&package=%FF%FEp&&noval&jk=");
    EXPECT_EQ(form["urls"], "last");
    // The two bad bytes become one U+FFFD each, three bytes apiece in UTF-8.
    EXPECT_EQ(form["package"], "\xEF\xBF\xBD\xEF\xBF\xBDp");
    // A name without "=" is kept with an empty value. count() is asked because operator[] would
    // add a missing name.
    EXPECT_EQ(form.count("noval"), 1u);
    EXPECT_EQ(form["jk"], "");
}

}  // namespace
}  // namespace kzo::cnl
