#include "model/item.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "json/codec.hpp"
#include "json/reader.hpp"
#include "model/secrets.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

constexpr std::string_view kBase =
    R"("id":1,"url":"https://example.test/a.zip","file_name":"a.zip","dest":"/d/a.zip","downloaded":0,)"
    R"("status":"Queued","category":"General","description":"")";

std::expected<model::Item, json::Error> read_item(std::string_view extra) {
    std::string text = "{" + std::string(kBase) + std::string(extra) + "}";
    return json::read_text<model::Item>(text);
}

struct ReadCase {
    std::string_view name;
    std::string_view extra;  // appended to a minimal item
    bool reads;
};

TEST(ItemRead, TableOfCases) {
    const ReadCase cases[] = {
        {"minimal", "", true},
        {"unknown key with an array of objects", R"(,"future":[{"a":1}])", true},
        {"repeated key", R"(,"id":2)", false},
        {"connections above 32 bits", R"(,"own":{"connections":4294967296})", false},
        {"negative connections", R"(,"own":{"connections":-1})", false},
        {"null connections", R"(,"own":{"connections":null})", true},
        {"own null is refused", R"(,"own":null)", false},
        {"odd digit count", R"(,"checksum":{"algo":"Sha256","value":"abc"})", false},
        {"non-hex digit", R"(,"checksum":{"algo":"Sha256","value":"zz"})", false},
        {"lower-case algorithm", R"(,"checksum":{"algo":"sha256","value":"ab"})", false},
        {"hash as an array", R"(,"checksum":["Md5","00ff"])", true},
        {"bad IPv4 part", R"(,"server":{"ip":"1.2.3.256"})", false},
        {"package without delete_after", R"(,"package":{"id":1,"name":"p","extract":true})", false},
        {"zip with only files", R"(,"zip":{"files":["x"]})", true},
        {"remote without folder", R"(,"remote":{"account":1})", false},
        {"remote without account", R"(,"remote":{"folder":"/x"})", false},
        {"torrent without folder", R"(,"torrent":{"hash":"ab"})", false},
        {"ownership without token", R"(,"torrent":{"hash":"ab","folder":"/t","ownership":{"files":[]}})",
         false},
        {"video without selector", R"(,"video":{"subs":{}})", false},
        {"video cut as array", R"(,"video":{"selector":"b","part":[1,5,true]})", true},
        {"bare-word file_url", R"(,"file_url":"word")", false},
        {"null file_url", R"(,"file_url":null)", true},
        {"status object form", R"(,"status":{"Stopped":null})", false /* repeated key */},
        {"written-only-when-true key given false", R"(,"direct":false)", true},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(read_item(c.extra).has_value(), c.reads) << c.name;
}

TEST(ItemRead, RequiredKeysAndEnumerations) {
    EXPECT_FALSE(
        json::read_text<model::Item>(R"({"id":1,"url":"https://x.test/","file_name":"a","dest":"/a",)"
                                     R"("downloaded":0,"status":"Queued","category":"General"})"))
        << "description is required";
    auto with = [](std::string_view status, std::string_view category, std::string_view url) {
        std::string t = R"({"id":1,"url":")" + std::string(url) +
                        R"(","file_name":"a","dest":"/a","downloaded":0,)" + R"("status":)" +
                        std::string(status) + R"(,"category":)" + std::string(category) +
                        R"(,"description":""})";
        return json::read_text<model::Item>(t);
    };
    EXPECT_FALSE(with(R"("downloading")", R"("General")", "https://x.test/"));
    auto obj = with(R"({"Complete":null})", R"({"Custom":3})", "https://x.test/");
    ASSERT_TRUE(obj) << obj.error().text();
    EXPECT_EQ(obj->status, model::DownloadStatus::Complete);
    EXPECT_EQ(obj->category, model::CategoryKind::custom(3));
    EXPECT_FALSE(with(R"("Queued")", R"("Custom")", "https://x.test/"));
    EXPECT_FALSE(with(R"("Queued")", R"("General")", "word"));
    EXPECT_TRUE(with(R"("Queued")", R"("General")", "magnet:?xt=urn:btih:ab"));
}

TEST(ItemRead, DefaultsOfMissingMembers) {
    auto item =
        read_item(R"(,"checksum":{"algo":"Sha1","value":"ABCDEF01"},"server":{"ip":"2001:DB8:0:0:0:0:0:1"},)"
                  R"("torrent":{"hash":"ab","folder":"/t","x":[1]},"video":{"selector":"b"},)"
                  R"("own":{},"gallery":{})");
    ASSERT_TRUE(item) << item.error().text();
    EXPECT_EQ(item->size, std::nullopt);
    EXPECT_TRUE(item->log.empty());
    EXPECT_EQ(item->checksum->value, std::string("\xAB\xCD\xEF\x01"));
    EXPECT_EQ(item->checksum->origin, model::HashOrigin::User);
    EXPECT_EQ(item->server->ip, "2001:db8::1");
    EXPECT_FALSE(item->server->rtt_ms);
    EXPECT_FALSE(item->server->proxied);
    EXPECT_TRUE(item->own.empty());
    EXPECT_EQ(item->gallery->limit, std::nullopt);
    const model::TorrentSpec& t = *item->torrent;
    EXPECT_TRUE(t.create_subfolder);
    EXPECT_TRUE(t.ends_first);
    EXPECT_FALSE(t.in_order);
    EXPECT_EQ(t.uploaded, 0u);
    EXPECT_FALSE(t.files || t.ownership || t.upload_limit);
    EXPECT_TRUE(item->video->subs.langs.empty());

    // Written back: digits in lower case, the empty own left out, the video with two members only.
    auto text = json::write_text(*item);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("value":"abcdef01")"), std::string::npos);
    EXPECT_EQ(text->find(R"("own")"), std::string::npos);
    EXPECT_NE(text->find(R"("video":{"selector":"b","subs":{"langs":[],"automatic":false,"embed":false}})"),
              std::string::npos);
    EXPECT_EQ(text->find(R"("finished")"), std::string::npos);
    EXPECT_NE(text->find(R"("last_try":null,"error":null,"resumable":null)"), std::string::npos);
}

// A torrent of version 2 keeps its whole hash beside its key; lists written before it read without one, and
// a torrent without one writes none.
TEST(ItemRead, ATorrentsVersion2HashIsKeptBesideItsKey) {
    const std::string v2(64, 'c');
    auto with = read_item(R"(,"torrent":{"hash":")" + std::string(40, 'a') +
                          R"(","folder":"/t","hash_v2":")" + v2 + R"("})");
    ASSERT_TRUE(with) << with.error().text();
    EXPECT_EQ(with->torrent->hash, std::string(40, 'a'));
    EXPECT_EQ(with->torrent->hash_v2, v2);
    auto text = json::write_text(*with);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("hash_v2":")" + v2 + "\""), std::string::npos) << *text;
    auto old = read_item(R"(,"torrent":{"hash":"ab","folder":"/t"})");
    ASSERT_TRUE(old) << old.error().text();
    EXPECT_EQ(old->torrent->hash_v2, std::nullopt);
    auto old_text = json::write_text(*old);
    ASSERT_TRUE(old_text);
    EXPECT_EQ(old_text->find("hash_v2"), std::string::npos) << *old_text;
}

TEST(ItemRead, ArrayFormOfTheWholeItem) {
    auto item =
        json::read_text<model::Item>(R"([7,"https://x.test/f","f","/d/f",null,5,"Stopped","Video","desc"])");
    ASSERT_TRUE(item) << item.error().text();
    EXPECT_EQ(item->id, 7u);
    EXPECT_EQ(item->category.kind, model::Category::Video);
    EXPECT_FALSE(json::read_text<model::Item>(R"([7,"https://x.test/f","f"])"));
}

TEST(ItemLog, KeepsALongerLogsLengthAndCapsNewOnes) {
    model::Item item;
    for (int i = 0; i < 60; ++i) item.log.emplace_back(i, "old");
    model::add_log_entry(item, 99, "new");
    EXPECT_EQ(item.log.size(), 60u);
    EXPECT_EQ(item.log.front().first, 1u);
    EXPECT_EQ(item.log.back().second, "new");
    model::Item fresh;
    for (int i = 0; i < 55; ++i) model::add_log_entry(fresh, i, "x");
    EXPECT_EQ(fresh.log.size(), model::kMaxLogEntries);
}

TEST(Magnet, DirectPair) {
    EXPECT_TRUE(model::is_magnet_direct("magnet:?xt=urn:btih:ab&x.kzo=direct"));
    EXPECT_FALSE(model::is_magnet_direct("magnet:?xt=urn:btih:ab&x.kzo=directly"));
    EXPECT_FALSE(model::is_magnet_direct("https://x.test/?x.kzo=direct"));
    EXPECT_EQ(model::mark_magnet_direct("magnet:?xt=urn:btih:ab"), "magnet:?xt=urn:btih:ab&x.kzo=direct");
    EXPECT_EQ(model::mark_magnet_direct("magnet:"), "magnet:?x.kzo=direct");
}

TEST(Magnet, TheDirectPairIsReadDecodedAndExactly) {
    struct Case {
        std::string_view url;
        bool direct;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"magnet:?xt=urn:btih:ab&x%2Ekzo=direct", true},
             {"magnet:?x.kzo=%64irect&dn=a", true},
             {"MAGNET:?x.kzo=direct", true},
             {"magnet:?xt=urn:btih:ab&x.kzo=direct#end", true},
             {"magnet:?x.KZO=direct", false},
             {"magnet:?x.kzo=Direct", false},
             {"magnet:?x.kzo=direct+", false},
             {"magnet:", false},
             {"magnet:?dn=x.kzo%3Ddirect", false},
         }) {
        EXPECT_EQ(model::is_magnet_direct(c.url), c.direct) << c.url;
        // Marking an address that counts already adds nothing.
        if (c.direct) {
            EXPECT_EQ(model::mark_magnet_direct(c.url), c.url);
        }
    }
    const std::string once = model::mark_magnet_direct("Magnet:?xt=urn:btih:ab");
    EXPECT_EQ(model::mark_magnet_direct(once), once);
    EXPECT_EQ(model::mark_magnet_direct("https://x.test/?a=b"), "https://x.test/?a=b");
}

TEST(Magnet, ALinkIsBuiltFromTheHashAndTheEscapedName) {
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(model::build_magnet_link(hash, "My files"), "magnet:?xt=urn:btih:" + hash + "&dn=My+files");
    EXPECT_EQ(model::build_magnet_link(hash, ""), "magnet:?xt=urn:btih:" + hash + "&dn=");
    EXPECT_EQ(model::build_magnet_link(hash, "a&b=c+d \xc3\xa9"),
              "magnet:?xt=urn:btih:" + hash + "&dn=a%26b%3Dc%2Bd+%C3%A9");
    EXPECT_EQ(model::mark_magnet_direct(model::build_magnet_link(hash, "x")),
              "magnet:?xt=urn:btih:" + hash + "&dn=x&x.kzo=direct");
}

TEST(ItemCredentials, HeadersAndProxyPasswordsAreNeverInTheClear) {
    testing::TempDir dir;
    platform::set_seal_key_path(dir.path() / "seal.key");
    model::Item item;
    item.url = "https://x.test/";
    item.own.headers = {{"Authorization", "Basic c2VjcmV0"}, {"X-Plain", "visible"}};
    item.own.proxy = "http://user:hunter2@proxy.test:8080";
    auto text = json::write_text(item);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("c2VjcmV0"), std::string::npos);
    EXPECT_EQ(text->find("hunter2"), std::string::npos);
    EXPECT_NE(text->find("visible"), std::string::npos);
    auto back = json::read_text<model::Item>(*text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->own, item.own);

    model::Item no_password = item;
    no_password.own.headers.clear();
    no_password.own.proxy = "socks5://proxy.test:1080";
    EXPECT_NE(json::write_text(no_password)->find("socks5://proxy.test:1080"), std::string::npos);
    platform::set_seal_key_path(std::nullopt);
}

}  // namespace
}  // namespace kzo
