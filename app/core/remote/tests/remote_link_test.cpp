/*
 * Checks the host list splitter and the JSON of page texts, which is parsed back with the
 * program's own reader. The texts are first checked for their shape in English, then for their
 * words in other languages, where each key must also have an entry in the catalogue that was
 * chosen.
 */
#include "app/core/remote/remote_link.hpp"

#include <gtest/gtest.h>

#include "i18n/language_table.hpp"
#include "i18n/negotiation.hpp"
#include "i18n/translate.hpp"
#include "json/reader.hpp"

namespace kzo::app {
namespace {

TEST(RemoteLink, ExtraHostsAreTrimmedAndEmptyOnesDropped) {
    EXPECT_EQ(split_remote_hosts(std::nullopt), std::vector<std::string>{});
    // An empty entry would let a request without Host pass the guard.
    EXPECT_EQ(split_remote_hosts(" kzo.lan , ,tunnel.example,"),
              (std::vector<std::string>{"kzo.lan", "tunnel.example"}));
    // A lone comma splits into two empty items, and both are dropped.
    EXPECT_EQ(split_remote_hosts(","), std::vector<std::string>{});
}

TEST(RemoteLink, PageTextsHoldEveryTextOnceInKeyOrder) {
    // No catalogue matches "xx-YY" and the blank item is skipped, so the third entry decides the
    // language.
    auto value = json::parse(remote_page_texts("xx-YY;q=0.9, ,en"));
    ASSERT_TRUE(value) << value.error().text();
    const json::Members& members = *value->if_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "lang");
    EXPECT_EQ(*members[0].value.if_string(), "en");
    EXPECT_EQ(members[1].key, "rtl");
    const json::Members& texts = *members[2].value.if_object();
    EXPECT_EQ(texts.size(), 62u);
    // Strictly rising keys prove both the order and that no key comes twice.
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_LT(texts[i - 1].key, texts[i].key);
    // Unit texts are keyed apart from page texts of the same words, and keep the placeholder.
    for (std::string_view unit : {"{n} KB", "{n} MB", "{n} GB", "{n} KB/sec", "{n} MB/sec"}) {
        // The bare text must be missing, or a unit could be mistaken for a page text.
        EXPECT_EQ(value->find("texts")->find(unit), nullptr) << unit;
        const json::Value* shown = value->find("texts")->find("unit:" + std::string(unit));
        ASSERT_NE(shown, nullptr) << unit;
        EXPECT_EQ(*shown->if_string(), unit);
    }
    EXPECT_EQ(*value->find("texts")->find("Wait in {queue}")->if_string(), "Wait in {queue}");
}

// The phone asks in the browser's languages; every shipped catalogue translates each page text.
TEST(RemoteLink, PageTextsComeInThePhonesLanguage) {
    struct Case {
        std::string_view asked;
        std::string_view lang;
        bool rtl;
        std::string_view key;
        std::string_view text;
    };
    // In the second case "tlh" isn't served and French wins over German despite its lower q, as
    // the written order decides. The regional tags show the fallback to a served language: "de-DE"
    // gives "de", and "zh-CN" gives "zh-hans".
    const Case cases[] = {
        {"de-DE,de;q=0.9,en;q=0.8", "de", false, "Forget this device", "Dieses Gerät vergessen"},
        {"tlh, fr;q=0.1, de;q=0.9", "fr", false, "Wrong code. Tries left: {n}",
         "Code erroné. Essais restants : {n}"},
        {"es", "es", false, "Wait in {queue}", "Esperar en {queue}"},
        {"pt-BR", "pt-br", false, "Added.", "Adicionado."},
        {"pl", "pl", false, "{done} of {size}", "{done} z {size}"},
        {"ru-RU", "ru", false, "Queued", "В очереди"},
        {"ja-JP", "ja", false, "Pause", "一時停止"},
        {"zh-CN", "zh-hans", false, "Remove {name} from the list?", "要从列表中移除 {name} 吗？"},
        {"ar-EG", "ar", true, "Main download queue", "قائمة التنزيل الرئيسية"},
    };
    const i18n::LanguageTable& table = i18n::language_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto value = json::parse(remote_page_texts(c.asked));
        ASSERT_TRUE(value) << value.error().text();
        EXPECT_EQ(*value->find("lang")->if_string(), c.lang);
        EXPECT_EQ(*value->find("rtl")->if_bool(), c.rtl);
        const json::Value* texts = value->find("texts");
        ASSERT_NE(texts, nullptr);
        EXPECT_EQ(*texts->find(c.key)->if_string(), c.text);
        // The reported code must itself negotiate to a language, whose index the look-ups below
        // need.
        auto language = i18n::negotiate_language(table, c.lang);
        ASSERT_TRUE(language);
        for (const json::Member& member : *texts->if_object()) {
            const bool unit = member.key.starts_with("unit:");
            // "unit:" has five characters, so "unit:{n} KB" is looked up as "{n} KB" under the
            // context "unit". The key only views member.key, which outlives it.
            const i18n::LookupKey key{unit ? "unit" : "", unit ? std::string_view(member.key).substr(5)
                                                               : std::string_view(member.key)};
            // Asks for the entry itself instead of comparing words, since a right translation can
            // equal the English text.
            EXPECT_TRUE(i18n::lookup_translation(*language, std::span(&key, 1))) << member.key;
        }
    }
}

}  // namespace
}  // namespace kzo::app
