// What the Add URL window takes from the user: typed and pasted texts cleaned into addresses (and hostile
// ones refused or made harmless), clipboard texts offered as the address, the address history (newest
// first, 20 at most, never a login), the duplicate rule for an address already listed, and a clipboard offer
// taken exactly once.

#include "app/core/view/links/entered_address.hpp"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "app/core/view/links/links.hpp"

namespace kzo::app {
namespace {

struct LinkCase {
    std::string_view name;
    std::string text;
    std::optional<std::string> address;  // the serialised address, none: refused
};

TEST(EnteredAddress, TypedTextsBecomeAddressesOrAreRefused) {
    const std::vector<LinkCase> cases = {
        {"a full address stays", "https://example.org/a.zip", "https://example.org/a.zip"},
        {"spaces around are trimmed", "  \thttp://example.org/a.zip \n", "http://example.org/a.zip"},
        {"a host with a dot and no scheme is https", "  example.org/files/a.zip  ",
         "https://example.org/files/a.zip"},
        {"a bare host with a dot", "example.org", "https://example.org/"},
        {"no scheme and a space inside", "example.org/my file.zip", std::nullopt},
        {"no scheme and a no-break space inside", "example.org/a\u00a0b.zip", std::nullopt},
        {"no scheme and an ideographic space", "example.org/a\u3000b", std::nullopt},
        {"a dotless host name", "fileserver/a.zip", std::nullopt},
        {"a dot only after the first slash", "fileserver/a.b/c.zip", std::nullopt},
        {"ftp is downloaded", "ftp://example.org/pub/a.iso", "ftp://example.org/pub/a.iso"},
        {"a magnet link is taken", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
         "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
        {"a scheme the program does not download", "file:///etc/passwd", std::nullopt},
        {"javascript is no address", "javascript:alert(1)", std::nullopt},
        {"mailto is no address", "mailto:someone@example.org", std::nullopt},
        {"empty", "", std::nullopt},
        {"white space only", " \t\u3000 ", std::nullopt},
        {"a word", "download", std::nullopt},
        {"upper-case scheme", "HTTPS://Example.ORG/A.zip", "https://example.org/A.zip"},
        {"a login stays in the address", "https://u:p@example.org/a.zip", "https://u:p@example.org/a.zip"},
    };
    for (const LinkCase& c : cases) {
        const std::optional<net::Url> url = accepted_entered_address(c.text);
        EXPECT_EQ(url ? std::optional(url->serialize()) : std::nullopt, c.address) << c.name;
    }
}

TEST(EnteredAddress, AWrappedLinkIsUnwrappedBeforeParsing) {
    // Thunder wraps "AA" + address + "ZZ" in base64.
    const std::string wrapped = "thunder://QUFodHRwOi8vZXhhbXBsZS5vcmcvYS56aXBaWg==";
    ASSERT_TRUE(std::holds_alternative<DecodedLink>(decode_special_link(wrapped)));
    const std::optional<net::Url> url = accepted_entered_address("  " + wrapped + " ");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->serialize(), "http://example.org/a.zip");
}

// Hostile and broken input: nothing crashes, nothing of a control character or a direction mark reaches
// the address raw, and a path cannot climb above its root.
TEST(EnteredAddress, BadInputIsRefusedOrMadeHarmless) {
    const std::string huge_path = "https://example.org/" + std::string(10 * 1024, 'a');
    struct BadCase {
        std::string_view name;
        std::string text;
        bool accepted;
    };
    const std::vector<BadCase> cases = {
        {"a NUL inside", std::string("https://example.org/a\0b.zip", 27), true},
        {"a line break inside", "https://example.org/a\nb.zip", true},
        {"an escape character", "https://example.org/\x1b[31ma.zip", true},
        {"a DEL character", "https://example.org/a\x7f.zip", true},
        {"controls in place of a scheme", "\x01\x02://example.org/a", false},
        {"a right-to-left override in the path", "https://example.org/\u202Egpj.exe", true},
        {"a right-to-left override in a host without scheme", "exa\u202Emple.org/a", false},
        {"a right-to-left override in a host", "https://exa\u202Emple.org/a", false},
        {"a zero-width space in a host", "https://exam\u200Bple.org/a", false},
        {"an escape character in a host", "https://exa\x1bmple.org/a", false},
        {"bidi isolates around an address", "\u2067https://example.org/a.zip\u2069", false},
        {"dot segments", "https://example.org/a/../../../etc/passwd", true},
        {"encoded dot segments", "https://example.org/%2e%2e/%2e%2e/etc/passwd", true},
        {"dots without a scheme", "../../etc/passwd", false},
        {"a 10 KB path", huge_path, true},
        {"10 KB of dots", std::string(10 * 1024, '.'), false},
        {"10 KB of controls", std::string(10 * 1024, '\x01'), false},
        {"broken UTF-8", "https://example.org/\xff\xfe.zip", true},
        {"only a scheme", "https://", false},
        {"a port out of range", "https://example.org:99999/a", false},
    };
    for (const BadCase& c : cases) {
        const std::optional<net::Url> url = accepted_entered_address(c.text);
        EXPECT_EQ(url.has_value(), c.accepted) << c.name;
        if (!url) continue;
        const std::string text = url->serialize();
        for (unsigned char ch : text) EXPECT_TRUE(ch > 0x20 && ch < 0x7f) << c.name << ": " << text;
        EXPECT_EQ(text.find("/../"), std::string::npos) << c.name;
        EXPECT_TRUE(url->path().starts_with("/")) << c.name;
    }
}

// Random texts built from the pieces hostile input is made of: nothing crashes, and whatever is accepted
// serialises without controls or blanks, its path and query in printable ASCII, rooted and without dot
// segments; its history entry holds no login.
TEST(EnteredAddress, RandomTextsNeverGiveAnUnsafeAddress) {
    const std::vector<std::string> pieces = {"https://",   "http://",
                                             "ftp://",     "magnet:?xt=",
                                             "thunder://", "flashget://",
                                             "user:pw@",   "example.org",
                                             "exa",        ".",
                                             "..",         "/",
                                             "\\",         "%2e",
                                             "%00",        "%",
                                             ":",          "8080",
                                             "?",          "#",
                                             "&",          "=",
                                             " ",          "\t",
                                             "\n",         std::string(1, '\0'),
                                             "\x01",       "\x7f",
                                             "\xff",       "\xc3",
                                             "\u202e",     "\u2066",
                                             "\u200b",     "[::1]",
                                             "@",          "a",
                                             "Z",          "0",
                                             "\u00e9"};
    std::mt19937 random(5252);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        const std::optional<net::Url> url = accepted_entered_address(text);
        std::vector<std::string> history;
        add_to_history(history, text);
        ASSERT_LE(history.size(), 1u);
        if (!url) continue;
        const std::string shown = url->serialize();
        for (unsigned char ch : shown) ASSERT_TRUE(ch > 0x20 && ch != 0x7f) << shown;
        for (unsigned char ch : url->path_and_query()) ASSERT_TRUE(ch > 0x20 && ch < 0x7f) << shown;
        if (url->scheme() == "magnet") continue;
        EXPECT_TRUE(url->path().starts_with("/")) << shown;
        EXPECT_EQ((url->path() + "/").find("/../"), std::string::npos) << shown;
        const std::optional<net::Url> entry = net::Url::parse(history_text(*url));
        ASSERT_TRUE(entry) << shown;
        EXPECT_TRUE(entry->parts().username.empty() && !entry->parts().password) << entry->serialize();
    }
}

TEST(EnteredAddress, TheClipboardOffersOnlyAddressesAsTheyAreWritten) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"  https://example.org/a.zip\n", "https://example.org/a.zip"},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
         "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
        {"thunder://QUFodHRwOi8vZXhhbXBsZS5vcmcvYS56aXBaWg==", "http://example.org/a.zip"},
        // No https guess for what merely looks like a host: a copied word or sentence is not offered.
        {"example.org/a.zip", std::nullopt},
        {"download", std::nullopt},
        {"file:///home/user/a.zip", std::nullopt},
        {"", std::nullopt},
        // Two copied lines are not one address: parsed as one they would join into an address of neither.
        {"https://example.org/a.zip\nhttps://example.org/b.zip", std::nullopt},
        {"https://example.org/a.zip\r\nsee above", std::nullopt},
        {"https://example.org/a\t.zip", std::nullopt},
    };
    for (const auto& [text, offered] : cases) EXPECT_EQ(clipboard_address_text(text), offered) << text;
}

TEST(AddressHistory, NewestFirstOnceEachTwentyAtMost) {
    std::vector<std::string> list = {"b", "a"};
    add_to_history(list, "  a  ");
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    add_to_history(list, " \t ");
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    add_to_history(list, "A");  // letter case counts
    EXPECT_EQ(list, (std::vector<std::string>{"A", "a", "b"}));

    std::vector<std::string> full;
    for (int i = 20; i >= 1; --i) full.push_back("e" + std::to_string(i));
    add_to_history(full, "new");
    ASSERT_EQ(full.size(), 20u);
    EXPECT_EQ(full.front(), "new");
    EXPECT_EQ(full.back(), "e2");  // the oldest, e1, dropped out
}

TEST(AddressHistory, KeepsTheCleanedFormWithoutUserInformation) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"example.org/a.zip", "https://example.org/a.zip"},
        {"https://user:secret@example.org/a.zip", "https://example.org/a.zip"},
        {"ftp://user@example.org/pub/a.iso", "ftp://example.org/pub/a.iso"},
        {"https://u:p%40ss@example.org:8443/a?b=c@d", "https://example.org:8443/a?b=c@d"},
        {"https://example.org/a@b.zip", "https://example.org/a@b.zip"},
    };
    for (const auto& [typed, kept] : cases) {
        const std::optional<net::Url> url = accepted_entered_address(typed);
        ASSERT_TRUE(url) << typed;
        std::vector<std::string> list;
        add_to_history(list, history_text(*url));
        EXPECT_EQ(list, std::vector<std::string>{kept}) << typed;
    }
}

TEST(EnteredAddress, ATypedLoginGoesInTheAddressEncoded) {
    const std::vector<std::tuple<std::string, EnteredLogin, std::string>> cases = {
        {"https://example.org/a.zip", {"ann", "pw"}, "https://ann:pw@example.org/a.zip"},
        {"https://old:x@example.org/a.zip", {"ann", "pw"}, "https://ann:pw@example.org/a.zip"},
        {"ftp://example.org/pub/a.iso",
         {"a@b:c", "p/w d"},
         "ftp://a%40b%3Ac:p%2Fw%20d@example.org/pub/a.iso"},
        {"https://example.org/a.zip", {"", ""}, "https://:@example.org/a.zip"},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
         {"ann", "pw"},
         "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
    };
    for (const auto& [typed, login, sent] : cases) {
        const std::optional<net::Url> url = accepted_entered_address(typed);
        ASSERT_TRUE(url) << typed;
        const std::string text = address_with_login(*url, login);
        EXPECT_EQ(text, sent) << typed;
        // What goes to the server parses back to the same login.
        const std::optional<net::Url> back = net::Url::parse(text);
        ASSERT_TRUE(back) << text;
        if (url->parts().host) {
            EXPECT_EQ(history_text(*back), history_text(*url));
        }
    }
}

TEST(EnteredAddress, TheSavedLoginOfTheTypedAddressIsFound) {
    const std::vector<model::SiteLogin> logins = {{"files.example.org", "ann", "pw"},
                                                  {"*.example.net", "bob", "pw2"}};
    EXPECT_EQ(saved_login_for(logins, " files.example.org/a.zip "), (EnteredLogin{"ann", "pw"}));
    EXPECT_EQ(saved_login_for(logins, "https://cdn.example.net/a.zip"), (EnteredLogin{"bob", "pw2"}));
    EXPECT_EQ(saved_login_for(logins, "https://example.org/a.zip"), std::nullopt);
    EXPECT_EQ(saved_login_for(logins, "not an address"), std::nullopt);
    EXPECT_EQ(saved_login_for(logins, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"),
              std::nullopt);
}

model::Item listed(std::uint64_t id, std::string url, model::DownloadStatus status,
                   std::string dest = "/d/a.zip") {
    model::Item item;
    item.id = id;
    item.url = std::move(url);
    item.status = status;
    item.dest = std::move(dest);
    return item;
}

TEST(KnownAddress, TheDuplicateRuleDecides) {
    using S = model::DownloadStatus;
    using K = KnownAddressStep;
    const std::string a = "https://example.org/a.zip";
    struct Case {
        std::string_view name;
        std::vector<model::Item> items;
        std::uint8_t action;
        std::optional<LastFileLook> look;
        KnownAddress expected;
    };
    const LastFileLook gone{"/d/a.zip", 7, true}, there{"/d/a.zip", 7, false};
    const std::vector<Case> cases = {
        {"not listed", {listed(7, "https://example.org/b.zip", S::Stopped)}, 0, {}, {K::AddNew, 0}},
        {"another letter case is new", {listed(7, "https://example.org/A.zip", S::Stopped)}, 0, {}, {}},
        {"listed without a destination", {listed(7, a, S::Stopped, "")}, 0, {}, {}},
        {"unfinished, ask", {listed(7, a, S::Stopped)}, 0, {}, {K::Ask, 7}},
        {"unfinished, add anew", {listed(7, a, S::Stopped)}, 1, {}, {K::AddNew, 7}},
        {"unfinished, replace", {listed(7, a, S::Error)}, 2, {}, {K::DeleteThenAdd, 7}},
        {"unfinished, resume", {listed(7, a, S::Queued)}, 3, {}, {K::ShowExisting, 7}},
        {"unknown choice asks", {listed(7, a, S::Stopped)}, 9, {}, {K::Ask, 7}},
        {"finished, never looked at, whatever the choice",
         {listed(7, a, S::Complete)},
         1,
         {},
         {K::LookAtFile, 7}},
        {"finished, looked at another path",
         {listed(7, a, S::Complete, "/e/a.zip")},
         1,
         there,
         {K::LookAtFile, 7}},
        {"finished and its file gone", {listed(7, a, S::Complete)}, 0, gone, {K::DropThenAdd, 7}},
        {"finished and its file there", {listed(7, a, S::Complete)}, 3, there, {K::ShowExisting, 7}},
        {"the first listed counts",
         {listed(3, a, S::Stopped), listed(7, a, S::Complete)},
         0,
         {},
         {K::Ask, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reuse_known_address(c.items, a, c.action, c.look), c.expected) << c.name;
}

TEST(ClipboardOffer, GivesTheTextOnceAfterTheNextEntry) {
    auto latest = std::make_shared<ClipboardLatest>();
    latest->store(std::string("old"));
    ClipboardOffer offer = offer_next_clipboard_entry(latest);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(take_clipboard_text_once(offer), ClipboardTake{ClipboardNotYet{}});
    latest->store(std::string("https://example.org/a.zip"));
    EXPECT_EQ(take_clipboard_text_once(offer), ClipboardTake{std::string("https://example.org/a.zip")});
    latest->store(std::string("later"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(take_clipboard_text_once(offer), ClipboardTake{ClipboardNotYet{}});

    ClipboardOffer empty = offer_next_clipboard_entry(latest);
    latest->store(std::nullopt);
    EXPECT_EQ(take_clipboard_text_once(empty), ClipboardTake{ClipboardWithoutText{}});
    EXPECT_EQ(take_clipboard_text_once(empty), ClipboardTake{ClipboardNotYet{}});
}

}  // namespace
}  // namespace kzo::app
