#include "model/list_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <unordered_set>

#include "json/writer.hpp"
#include "model/settings_file/settings_json.hpp"
#include "model/settings_file/settings_secrets.hpp"
#include "model/tests/list_file_fixtures.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

namespace fs = std::filesystem;
using model::ListFile;

fs::path golden(std::string_view name) {
    return fs::path(KZO_SOURCE_DIR) / "model/tests/golden" / name;
}

// Compares with the golden file; KZO_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(std::string_view name, const std::string& text) {
    if (std::getenv("KZO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(platform::write_text_file(golden(name), text));
        return;
    }
    auto want = platform::read_file(golden(name));
    ASSERT_TRUE(want) << name;
    EXPECT_EQ(text, *want) << name;
}

std::string sample_text(const std::vector<model::Item>& items, const model::Settings& settings) {
    static const std::vector<model::Queue> queues = model::fixtures::sample_queues();
    static const model::Layout layout = model::default_layout();
    model::ListView view;
    view.next_id = 4;
    for (const model::Item& i : items) view.items.push_back(&i);
    view.columns = &layout;
    view.settings = &settings;
    view.queues = &queues;
    auto text = write_list_file(view);
    EXPECT_TRUE(text);
    return text.value_or("");
}

TEST(ListFileText, WholeListMatchesGoldenAndReadsBack) {
    auto items = model::fixtures::sample_items();
    model::Settings settings = model::default_settings();
    std::string text = sample_text(items, settings);
    expect_golden("list_full.json", text);

    auto back = model::read_list_file(text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->version, 2u);
    EXPECT_EQ(back->next_id, 4u);
    EXPECT_EQ(back->items, items);
    EXPECT_EQ(back->queues, model::fixtures::sample_queues());
    EXPECT_EQ(back->columns, model::default_layout());
    EXPECT_EQ(sample_text(back->items, back->settings), text) << "a read list writes the same bytes";
}

TEST(ListFileText, TheOutsideOnlyMarkIsWrittenOnlyWhenSet) {
    auto items = model::fixtures::sample_items();
    model::Settings settings = model::default_settings();
    EXPECT_EQ(sample_text(items, settings).find("\"outside_only\""), std::string::npos);
    items[1].outside_only = true;
    std::string text = sample_text(items, settings);
    EXPECT_NE(text.find("\"outside_only\": true"), std::string::npos);
    auto back = model::read_list_file(text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->items, items);
    EXPECT_FALSE(back->items[0].outside_only);
    EXPECT_TRUE(back->items[1].outside_only);
}

TEST(ListFileText, SettingsBlockAndEmptyList) {
    model::ListView view;
    view.next_id = 1;
    auto text = write_list_file(view);
    ASSERT_TRUE(text);
    expect_golden("list_empty.json", *text);
    auto back = model::read_list_file(*text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->items.empty());
    EXPECT_TRUE(back->queues.empty());
}

TEST(ListFileText, AnUnwritablePathFailsTheWholeText) {
    auto items = model::fixtures::sample_items();
    items[0].dest = fs::path(std::string("/bad/\xff"));
    model::ListView view;
    view.items.push_back(&items[0]);
    EXPECT_FALSE(write_list_file(view));
}

TEST(ListFileText, AnAddressWithSpacesOrControlsIsWrittenSoTheListReadsBack) {
    // A magnet typed or fed with a raw space: stored as it came, the next start refused the whole list.
    auto items = model::fixtures::sample_items();
    items[0].url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My Show\tS01\x7f";
    items[1].file_url = "https://files.test/a b.zip";
    model::Settings settings = model::default_settings();
    auto back = model::read_list_file(sample_text(items, settings));
    ASSERT_TRUE(back) << back.error().text();
    ASSERT_EQ(back->items.size(), items.size());
    EXPECT_EQ(back->items[0].url,
              "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My%20Show%09S01%7F");
    EXPECT_EQ(back->items[1].file_url, "https://files.test/a%20b.zip");
    EXPECT_EQ(back->items[2], items[2]);
}

// An address is read parsed and written in its normalised form; one the parser refuses but that has a
// scheme keeps its item as it was written (so a list saved before still reads), one with no scheme makes
// the list unreadable, and every form the program takes from a user survives a save and a read.
TEST(ListFileText, AddressesAreHeldNormalisedAndOneTheParserRefusesIsKeptAsWritten) {
    struct Case {
        std::string_view given;
        std::optional<std::string_view> read;  // none: the list doesn't read
    };
    const Case cases[] = {
        {"HTTP://Example.COM:80/a?q=1#f", "http://example.com/a?q=1#f"},
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"https://user:pa%20ss@files.test:8443/d/../f.bin?x=%41",
         "https://user:pa%20ss@files.test:8443/f.bin?x=%41"},
        {"ftp://ftp.test/pub/f.iso", "ftp://ftp.test/pub/f.iso"},
        {"http://[2001:DB8::1]:8080/f", "http://[2001:db8::1]:8080/f"},
        {"http://bücher.test/f", "http://bücher.test/f"},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My Show",
         "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My%20Show"},
        {"http://[::1/a", "http://[::1/a"},
        {"http://a:99999/x", "http://a:99999/x"},
        {"bareword", std::nullopt},
        {"/a/path", std::nullopt},
    };
    for (std::string_view key : {"url", "file_url"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + " " + std::string(c.given));
            json::Writer quoted;
            quoted.string_value(c.given);
            const std::string item =
                R"({"id":1,"url":)" +
                (key == "url" ? quoted.take_text() : std::string(R"("http://a.test/")")) +
                R"(,"file_name":"f","dest":"/d/f","downloaded":0,"status":"Queued",)"
                R"("category":"General","description":"")";
            json::Writer quoted_again;
            quoted_again.string_value(c.given);
            const std::string text = R"({"next_id":2,"items":[)" + item +
                                     (key == "file_url" ? R"(,"file_url":)" + quoted_again.take_text() : "") +
                                     "}]}";
            auto read = model::read_list_file(text);
            ASSERT_EQ(read.has_value(), c.read.has_value());
            if (!read) continue;
            const model::Item& back = read->items.at(0);
            EXPECT_EQ(key == "url" ? back.url : back.file_url.value_or(""), *c.read);
            // Written by the program, the same address reads back as it was held.
            auto again = model::read_list_file(sample_text(read->items, model::default_settings()));
            ASSERT_TRUE(again) << again.error().text();
            EXPECT_EQ(again->items.at(0), back);
            model::Item typed = back;
            (key == "url" ? typed.url : typed.file_url.emplace()) = std::string(c.given);
            auto saved = model::read_list_file(sample_text({typed}, model::default_settings()));
            ASSERT_TRUE(saved) << saved.error().text();
            EXPECT_EQ(saved->items.at(0), back);
        }
    }
}

TEST(ListFileText, AHundredThousandItemsWriteAndReadBack) {
    std::vector<model::Item> items(100'000);
    model::ListView view;
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].id = i + 1;
        items[i].url = "https://x.test/" + std::to_string(i);
        items[i].file_name = std::to_string(i);
        items[i].dest = "/d/" + std::to_string(i);
        view.items.push_back(&items[i]);
    }
    view.next_id = items.size() + 1;
    auto text = write_list_file(view);
    ASSERT_TRUE(text);
    auto back = model::read_list_file(*text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->items.size(), items.size());
    EXPECT_EQ(back->items.back(), items.back());
}

// A long list of every kind of item, as the list file holds it.
// A sealed cookie is written as it stands only in the stored-secrets mode.
std::vector<model::Item> long_sample(std::size_t count, bool sealed_cookie = false) {
    const std::vector<model::Item> kinds = model::fixtures::sample_items();
    std::vector<model::Item> items;
    for (std::size_t i = 0; i < count; ++i) {
        model::Item item = kinds[i % kinds.size()];
        item.id = i + 1;
        item.file_name += " " + std::to_string(i) + (i % 5 == 0 ? " \u00e9t\u00e9" : "");
        item.description = std::string(i % 11, '\n');
        if (sealed_cookie && i % 3 == 0) item.own.headers.emplace_back("Cookie", "dpapi:c2VhbGVk");
        items.push_back(std::move(item));
    }
    return items;
}

std::string long_text(const std::vector<model::Item>& items, const model::ListTextOptions& options) {
    static const std::vector<model::Queue> queues = model::fixtures::sample_queues();
    model::ListView view;
    view.next_id = items.size() + 1;
    for (const model::Item& i : items) view.items.push_back(&i);
    view.queues = &queues;
    auto text = write_list_file(view, options);
    EXPECT_TRUE(text);
    return text.value_or("");
}

constexpr model::ListTextOptions kOneThread{.threads = 1};
constexpr model::ListTextOptions kFourThreads{.threads = 4, .from_items = 8, .from_bytes = 0};

// On several threads a long list is written to the same bytes and read to the same list as on one, also in
// the stored-secrets mode the saver writes in.
TEST(ListFileText, ALongListOnSeveralThreadsIsTheSameAsOnOne) {
    for (bool stored : {false, true}) {
        const auto items = long_sample(301, stored);
        std::optional<model::StoredSecretsScope> scope;
        if (stored) scope.emplace();
        const std::string one = long_text(items, kOneThread);
        const std::string four = long_text(items, kFourThreads);
        EXPECT_EQ(four, one) << stored;
        auto back_one = model::read_list_file(one, kOneThread);
        auto back_four = model::read_list_file(one, kFourThreads);
        ASSERT_TRUE(back_one) << back_one.error().text();
        ASSERT_TRUE(back_four) << back_four.error().text();
        ASSERT_EQ(back_four->items.size(), items.size());
        EXPECT_EQ(back_four->items, back_one->items);
        EXPECT_EQ(back_four->queues, back_one->queues);
        EXPECT_EQ(back_four->next_id, back_one->next_id);
        EXPECT_TRUE(back_four->unknown_members.empty());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(back_four->items[i].file_name, items[i].file_name);
            EXPECT_EQ(back_four->items[i].own.headers, items[i].own.headers);
        }
    }
}

// A list whose storage is large enough to be touched on several threads before the downloads move in reads
// every download whole, in order.
TEST(ListFileText, AListOfTenThousandReadsOnSeveralThreadsAsWritten) {
    const auto items = long_sample(10'000);
    const std::string text = long_text(items, kFourThreads);
    auto back = model::read_list_file(text, kFourThreads);
    ASSERT_TRUE(back) << back.error().text();
    ASSERT_GE(back->items.capacity() * sizeof(model::Item), std::size_t{16} << 20);
    EXPECT_EQ(back->items, items);
}

// The whole file counts against the settings' nesting budget of 127 levels: its object is the first, the
// settings object the second.
TEST(ListFileRead, SettingsNestToTheDocumentsHundredAndTwentySeventhLevelAndNoDeeper) {
    const std::string text = long_text(long_sample(20), kOneThread);
    const std::size_t settings = text.find("\"settings\": {");
    ASSERT_NE(settings, std::string::npos);
    auto nested_to = [&](std::size_t levels) {
        const std::size_t arrays = levels - 2;
        return std::string(text).insert(
            settings + 13, "\"newer\": " + std::string(arrays, '[') + std::string(arrays, ']') + ", ");
    };
    for (const auto& [levels, reads] : {std::pair{127u, true}, std::pair{128u, false}}) {
        const std::string nested = nested_to(levels);
        EXPECT_EQ(model::read_list_file(nested, kOneThread).has_value(), reads) << levels;
        EXPECT_EQ(model::read_list_file(nested, kFourThreads).has_value(), reads) << levels;
        EXPECT_EQ(model::read_list_settings_text(nested).has_value(), reads) << levels;
    }
}

// A damaged long list read on several threads fails with the exact error of one, and a member this version
// does not know is named as on one.
TEST(ListFileRead, ADamagedLongListFailsOnSeveralThreadsAsOnOne) {
    const std::string text = long_text(long_sample(200), kOneThread);
    const std::size_t late = text.find("\"id\": 180,");
    ASSERT_NE(late, std::string::npos);
    struct Case {
        std::string_view name;
        std::string text;
    };
    auto at_late = [&](std::string_view insert) { return std::string(text).insert(late, insert); };
    std::string trailing = text;
    trailing.insert(trailing.rfind('}'), ",");
    const Case cases[] = {
        {"a repeated key", at_late("\"id\": 1, ")},
        {"a wrong type", at_late("\"size\": \"big\", ")},
        {"an unknown member", at_late("\"newer\": [1], ")},
        {"a syntax error", at_late("\"a\" ")},
        {"too deep", at_late("\"newer\": " + std::string(130, '[') + std::string(130, ']') + ", ")},
        {"a trailing comma", trailing},
        {"cut short", text.substr(0, text.size() / 2)},
    };
    for (const Case& c : cases) {
        auto one = model::read_list_file(c.text, kOneThread);
        auto four = model::read_list_file(c.text, kFourThreads);
        ASSERT_EQ(four.has_value(), one.has_value()) << c.name;
        if (!one)
            EXPECT_EQ(four.error().text(), one.error().text()) << c.name;
        else
            EXPECT_EQ(four->unknown_members, one->unknown_members) << c.name;
    }
    auto unknown = model::read_list_file(cases[2].text, kFourThreads);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->unknown_members, std::vector<std::string>{"newer"});

    // Damaged at random: the same lists and the same errors.
    const std::string bytes = "\"\\{}[],:0123456789-.etrufalsn \n\x01\x80\xc3\xff";
    std::mt19937 rng(20261230);
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        std::string damaged = text;
        const std::size_t at = rng() % damaged.size();
        if (rng() % 2 == 0)
            damaged[at] = bytes[rng() % bytes.size()];
        else
            damaged.erase(at, 1);
        auto one = model::read_list_file(damaged, kOneThread);
        auto four = model::read_list_file(damaged, kFourThreads);
        ASSERT_EQ(four.has_value(), one.has_value()) << at;
        if (!one) {
            ++failures;
            EXPECT_EQ(four.error().text(), one.error().text()) << at;
        } else {
            EXPECT_EQ(four->items, one->items) << at;
            EXPECT_EQ(four->unknown_members, one->unknown_members) << at;
        }
    }
    EXPECT_GT(failures, 100);
}

TEST(ListFileRead, TopLevelRules) {
    struct Case {
        std::string_view name;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"only next_id and items", R"({"next_id":5,"items":[]})", true},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         R"({"next_id":5,"items":[]})",
         true},
        {"two bytes of a mark", "\xEF\xBB", false},
        {"empty", "", false},
        {"no next_id", R"({"items":[]})", false},
        {"no items", R"({"next_id":1})", false},
        {"items twice", R"({"next_id":1,"items":[],"items":[]})", false},
        {"trailing letter", R"({"next_id":1,"items":[]}x)", false},
        {"array form", R"([2,1,[]])", true},
        {"one bad item spoils the file", R"({"next_id":1,"items":[{"id":1}]})", false},
        {"columns null", R"({"next_id":1,"items":[],"columns":null})", true},
    };
    for (const Case& c : cases) EXPECT_EQ(model::read_list_file(c.text).has_value(), c.reads) << c.name;

    auto minimal = model::read_list_file(R"({"next_id":5,"items":[]})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->version, 0u);
    EXPECT_FALSE(minimal->columns);
    EXPECT_TRUE(minimal->queues.empty());
    EXPECT_EQ(minimal->settings, model::default_settings());
}

// A value of the wrong type or range names the key it stands under, the innermost one, before its place.
TEST(ListFileRead, ARefusedValueNamesItsKey) {
    struct Case {
        std::string_view key;    // of the one download, in place of its value or after its members
        std::string_view value;  // JSON
        std::string error;
    };
    const Case cases[] = {
        {"size", R"("x")", R"(invalid type: string "x", expected u64 at `size`, line 1 column 168)"},
        {"downloaded", "-1", "invalid value: integer `-1`, expected u64 at `downloaded`, line 1 column 102"},
        {"status", R"("downloading")",
         "unknown variant `downloading`, expected one of `Queued`, `Downloading`, `Stopped`, `Complete`, "
         "`Error` at `status`, line 1 column 124"},
        {"url", R"("bareword")",
         R"(invalid value: string "bareword", expected an absolute URL at `url`, line 1 column 46)"},
        {"own", "null", "invalid type: null, expected struct OwnRequest at `own`, line 1 column 168"},
        {"own", R"({"connections":-1})",
         "invalid value: integer `-1`, expected u32 at `connections`, line 1 column 181"},
        {"log", "[[1,2]]", "invalid type: integer `2`, expected a string at `log`, line 1 column 169"},
        {"category", R"("Custom")",
         "invalid type: unit variant, expected newtype variant at `category`, line 1 column 139"},
        // A missing or repeated key is named by its own sentence.
        {"id", "", "missing field `id` at line 1 column 151"},
    };
    const std::pair<std::string_view, std::string_view> members[] = {
        {"id", "1"},
        {"url", R"("http://a.example/f")"},
        {"file_name", R"("f")"},
        {"dest", R"("/d/f")"},
        {"downloaded", "0"},
        {"status", R"("Queued")"},
        {"category", R"("General")"},
        {"description", R"("")"},
    };
    for (const Case& c : cases) {
        std::string item;
        bool replaced = false;
        auto add = [&](std::string_view key, std::string_view value) {
            if (value.empty()) return;
            item += (item.empty() ? "\"" : ",\"") + std::string(key) + "\":" + std::string(value);
        };
        for (const auto& [key, value] : members) {
            replaced = replaced || key == c.key;
            add(key, key == c.key ? c.value : value);
        }
        if (!replaced) add(c.key, c.value);
        auto read = model::read_list_file(R"({"next_id":2,"items":[{)" + item + "}]}");
        ASSERT_FALSE(read) << c.key;
        EXPECT_EQ(read.error().text(), c.error) << c.key;
    }
}

// An array longer than its record is refused as the JSON text's trailing characters, with the place of
// the first extra element, in the settings and in the records around them alike.
TEST(ListFileRead, AnArrayLongerThanItsRecordIsTrailingCharacters) {
    struct Case {
        std::string_view name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"settings branches",
         R"({"next_id":1,"items":[],"settings":{"branches":[true,true,true,true,true]}})",
         "trailing characters at `branches`, line 1 column 69"},
        {"a debrid account",
         R"({"next_id":1,"items":[],"settings":{"debrid_accounts":[[1,"TorBox",true,"","","",7]]}})",
         "trailing characters at `debrid_accounts`, line 1 column 82"},
        {"a queue's start time",
         R"({"next_id":1,"items":[],"queues":[{"name":"q","files_at_once":1,"items":[],"sync":false,)"
         R"("schedule":{"start_at":[1,2,3,4]}}]})",
         "trailing characters at `queues`, line 1 column 119"},
    };
    for (const Case& c : cases) {
        auto read = model::read_list_file(c.text);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().text(), c.error) << c.name;
    }
    auto only = model::read_list_settings_text(cases[0].text);
    ASSERT_FALSE(only);
    EXPECT_EQ(only.error().text(), cases[0].error);
}

TEST(ListFileRead, SettingsOnlyReadIgnoresABadItemsMember) {
    std::string text = R"({"next_id":1,"items":[{"id":"x"}],"settings":{}})";
    EXPECT_FALSE(model::read_list_file(text));
    auto settings = model::read_list_settings_text(text);
    ASSERT_TRUE(settings) << settings.error().text();
    EXPECT_FALSE(model::read_list_settings_text(R"({"settings":{},"settings":{}})"));
    EXPECT_EQ(*model::read_list_settings_text("{}"), model::default_settings());
}

// --- Backups ------------------------------------------------------------------------------------

class ListBackups : public ::testing::Test {
  protected:
    fs::path list() const { return dir_.path() / "data" / "downloads.json"; }
    std::string file(const fs::path& p) const { return platform::read_file(p).value_or("<missing>"); }
    void age(const fs::path& p, std::chrono::seconds by) {
        fs::last_write_time(p, std::chrono::file_clock::from_sys(clock_.system_now() - by));
    }
    static std::string list_text(int next_id) {
        return R"({"next_id":)" + std::to_string(next_id) + R"(,"items":[]})";
    }

    testing::TempDir dir_;
    platform::FakeClock clock_;
};

TEST_F(ListBackups, FirstWriteMakesTheFolderAndNoBackups) {
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(1), clock_));
    EXPECT_EQ(file(list()), list_text(1));
    EXPECT_FALSE(fs::exists(model::backup_path(list(), 0)));
}

TEST_F(ListBackups, TheTenMinuteRuleWithAFakeClock) {
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(1), clock_));
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(2), clock_));
    EXPECT_EQ(file(model::backup_path(list(), 0)), list_text(1));
    EXPECT_EQ(file(model::backup_path(list(), 1)), list_text(1)) << "a missing 1.bak is made";
    EXPECT_FALSE(fs::exists(model::backup_path(list(), 2)));

    clock_.advance(std::chrono::seconds(10));
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(3), clock_));
    EXPECT_EQ(file(model::backup_path(list(), 0)), list_text(2));
    EXPECT_EQ(file(model::backup_path(list(), 1)), list_text(1)) << "younger than 600 s";

    clock_.advance(std::chrono::seconds(600));
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(4), clock_));
    EXPECT_EQ(file(model::backup_path(list(), 1)), list_text(3));
    EXPECT_EQ(file(model::backup_path(list(), 2)), list_text(1));
}

// Each save leaves the list before it as downloads.json.bak, whose bytes no later save changes: also where a
// symbolic link stood at the list's or the backup's name, which the saves replace, leaving its target alone.
TEST_F(ListBackups, EachSaveKeepsThePreviousListAsTheFirstBackup) {
    struct Case {
        std::string_view name;
        bool list_is_link;
        bool backup_is_link;
    };
    const Case cases[] = {
        {"plain files", false, false}, {"the list a link", true, false}, {"the backup a link", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::clear_unreadable_lists_for_tests();
        const fs::path folder = dir_.path() / std::string(c.name);
        const fs::path path = folder / "downloads.json";
        const fs::path elsewhere = dir_.path() / (std::string(c.name) + ".target");
        fs::create_directories(folder);
        if (c.list_is_link) fs::create_symlink(elsewhere, path);
        if (c.backup_is_link) fs::create_symlink(elsewhere, model::backup_path(path, 0));
        for (int n = 1; n <= 4; ++n) ASSERT_TRUE(model::rotate_list_backups(path, list_text(n), clock_));
        EXPECT_EQ(file(path), list_text(4));
        EXPECT_EQ(file(model::backup_path(path, 0)), list_text(3));
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_FALSE(fs::is_symlink(model::backup_path(path, 0)));
        EXPECT_EQ(file(elsewhere), "<missing>");
        EXPECT_FALSE(fs::exists(model::backup_path(path, 0).string() + ".link"));
        // Changed behind the program's back to something that is not a list, it is not kept.
        ASSERT_TRUE(platform::write_text_file(path, "not a list"));
        ASSERT_TRUE(model::rotate_list_backups(path, list_text(5), clock_));
        EXPECT_EQ(file(model::backup_path(path, 0)), list_text(3));
        ASSERT_TRUE(model::rotate_list_backups(path, list_text(6), clock_));
        EXPECT_EQ(file(model::backup_path(path, 0)), list_text(5));
    }
}

TEST_F(ListBackups, SameContentOrFutureDates) {
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(1), clock_));
    ASSERT_TRUE(platform::write_text_file(model::backup_path(list(), 1), list_text(1)));
    ASSERT_TRUE(platform::write_text_file(model::backup_path(list(), 2), "two"));
    age(model::backup_path(list(), 1), std::chrono::hours(48));
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(2), clock_));
    EXPECT_EQ(file(model::backup_path(list(), 2)), "two") << "1.bak equals the old list: left alone";

    age(model::backup_path(list(), 1), std::chrono::seconds(-3600));  // an hour in the future
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(3), clock_));
    EXPECT_EQ(file(model::backup_path(list(), 1)), list_text(2));
    EXPECT_EQ(file(model::backup_path(list(), 2)), list_text(1));
}

TEST_F(ListBackups, AnInvalidCurrentFileTouchesNoBackup) {
    fs::create_directories(list().parent_path());
    ASSERT_TRUE(platform::write_text_file(list(), "not a list"));
    ASSERT_TRUE(platform::write_text_file(model::backup_path(list(), 0), list_text(9)));
    ASSERT_TRUE(model::rotate_list_backups(list(), list_text(1), clock_));
    EXPECT_EQ(file(model::backup_path(list(), 0)), list_text(9));
    EXPECT_EQ(file(list()), list_text(1));
}

// --- The save -----------------------------------------------------------------------------------

class ListSave : public ::testing::Test {
  protected:
    void SetUp() override {
        model::clear_unreadable_lists_for_tests();
        platform::set_seal_key_path(dir_.path() / "seal.key");
        store_ = std::make_shared<platform::MemoryKeychain>();
        handle_ =
            std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService), "df-test");
        model::set_keychain_handle(handle_);
    }
    void TearDown() override {
        model::set_keychain_handle(nullptr);
        platform::set_seal_key_path(std::nullopt);
        model::clear_unreadable_lists_for_tests();
    }
    fs::path list() const { return dir_.path() / "downloads.json"; }

    std::shared_ptr<model::FileSaver> saver() {
        return model::FileSaver::synchronous("list saver", model::list_write_function(clock_, handle_));
    }

    testing::TempDir dir_;
    platform::FakeClock clock_;
    std::shared_ptr<platform::MemoryKeychain> store_;
    std::shared_ptr<model::KeychainHandle> handle_;
};

TEST_F(ListSave, PrivateItemsAreLeftOutOfTheFileButNotOutOfTheQueuesNorTheIdCount) {
    auto items = model::fixtures::sample_items();
    items[1].private_window = true;
    items[2].private_window = true;  // read from a file: not marked, so it is written
    const std::unordered_set<std::uint64_t> marked{items[1].id};
    auto queues = model::fixtures::sample_queues();
    model::Settings settings = model::default_settings();
    for (bool keep : {false, true}) {
        settings.keep_private_list = keep;
        auto s = saver();
        auto saved = model::save_download_list(*s, {7, &items, nullptr, &settings, &queues, &marked},
                                               handle_.get(), list());
        ASSERT_TRUE(saved);
        auto back = model::read_list_file(platform::read_file(list()).value());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->next_id, 7u);
        EXPECT_EQ(back->items.size(), keep ? 3u : 2u);
        EXPECT_EQ(back->queues, queues) << "the queues as they are";
    }
}

// Every save of the run refuses, before a secret moves or the saver gets anything.
TEST_F(ListSave, AListUnreadableAtStartIsNeverOverwritten) {
    auto s = saver();
    model::mark_list_unreadable(list());
    ASSERT_TRUE(platform::write_text_file(list(), "locked bytes"));
    std::vector<model::Item> items;
    model::Settings settings = model::default_settings();
    settings.proxy_pass = "hunter2";
    for (int i = 0; i < 2; ++i) {
        auto saved =
            model::save_download_list(*s, {1, &items, nullptr, &settings, nullptr}, handle_.get(), list());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().text, "the download list could not be read at start; not overwriting it");
    }
    EXPECT_EQ(s->requested(), 0u);
    EXPECT_EQ(store_->size(), 0u) << "no secret moved";
    EXPECT_EQ(platform::read_file(list()).value(), "locked bytes");
    EXPECT_FALSE(platform::path_present(model::held_list_path(list())));
}

TEST_F(ListSave, SecretsGoToTheKeychainAndAreSweptOnlyOnceNoFileNeedsThem) {
    std::vector<model::Item> items;
    model::Settings settings = model::default_settings();
    settings.proxy_pass = "hunter2";
    auto s = saver();
    // The first save seals the secret and hands it to the "sign-ins" thread; the one after it has stored
    // it writes its reference.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(
            model::save_download_list(*s, {1, &items, nullptr, &settings, nullptr}, handle_.get(), list()));
        handle_->wait_for_worker();
    }
    std::string text = platform::read_file(list()).value();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    auto proxy_ref = handle_->reference(model::proxy_secret_label());
    EXPECT_NE(text.find(proxy_ref), std::string::npos) << text.substr(0, 200);
    ASSERT_EQ(store_->size(), 1u);

    // A restart reads the reference back into the secret.
    auto loaded = model::read_list_file(text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->settings.proxy_pass, "hunter2");

    // A failed write sweeps nothing: the file on disk still needs the entry.
    settings.proxy_pass.clear();
    fs::create_directories(model::held_list_path(list()));  // something unrelated in the folder
    fs::path blocked = dir_.path() / "blocked" / "downloads.json";
    fs::create_directories(blocked);  // a folder where the file should be: the safe save fails
    auto failing = model::FileSaver::synchronous("list saver", model::list_write_function(clock_, handle_));
    ASSERT_TRUE(model::save_download_list(*failing, {1, &items, nullptr, &settings, nullptr}, handle_.get(),
                                          blocked));
    EXPECT_TRUE(failing->last_error());
    EXPECT_EQ(failing->take_outcome().kind, model::SaveOutcome::Kind::Failed);
    EXPECT_EQ(store_->size(), 1u);

    // The next written file without the secret removes it.
    ASSERT_TRUE(
        model::save_download_list(*s, {1, &items, nullptr, &settings, nullptr}, handle_.get(), list()));
    EXPECT_EQ(store_->size(), 0u);
}

// A grabber package's archive password: one credential-store entry for the package, never in the file, kept
// while a download of the package is listed.
TEST_F(ListSave, APackagePasswordLivesInTheKeychainUntilItsPackageLeavesTheList) {
    auto items = model::fixtures::sample_items();
    for (std::size_t i : {0u, 1u}) items[i].package = model::PackageTag{41, "Holiday", true, false};
    model::keep_package_password(*handle_, 41, "s3cr3t-pw");
    model::keep_package_password(*handle_, 41, "s3cr3t-pw");
    ASSERT_EQ(store_->size(), 1u);
    model::Settings settings = model::default_settings();
    auto s = saver();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            model::save_download_list(*s, {9, &items, nullptr, &settings, nullptr}, handle_.get(), list()));
    EXPECT_EQ(platform::read_file(list()).value().find("s3cr3t-pw"), std::string::npos);
    EXPECT_EQ(store_->size(), 1u) << "saves while the package is listed keep its entry";

    // A restart reads it from the store.
    auto restarted =
        std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService), "df-test");
    EXPECT_EQ(model::package_password(*restarted, 41), "s3cr3t-pw");
    EXPECT_EQ(model::package_password(*restarted, 42), std::nullopt);

    items.erase(items.begin(), items.begin() + 2);
    ASSERT_TRUE(
        model::save_download_list(*s, {9, &items, nullptr, &settings, nullptr}, handle_.get(), list()));
    EXPECT_EQ(store_->size(), 0u) << "the next file without the package removes it";
}

TEST_F(ListSave, WithoutAKeychainAPackagePasswordLastsTheRun) {
    store_->set_mode(platform::MemoryKeychain::Mode::NoKeychain);
    model::keep_package_password(*handle_, 7, "pw");
    EXPECT_EQ(model::package_password(*handle_, 7), "pw");
    EXPECT_EQ(handle_->availability(), model::KeychainAvailability::NoKeychain);
    store_->set_mode(platform::MemoryKeychain::Mode::Available);
    EXPECT_EQ(store_->size(), 0u);
    auto restarted =
        std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService), "df-test");
    EXPECT_EQ(model::package_password(*restarted, 7), std::nullopt) << "gone with the run";
}

TEST_F(ListSave, AReferenceThatDidNotResolveIsWrittenBackAndNeverSwept) {
    // The previous file referred to two entries; the store has lost one of them (or was locked at start).
    std::string kept_ref = handle_->reference(model::proxy_secret_label());
    model::KeychainReference kept = *model::parse_keychain_reference(kept_ref);
    std::string text = R"({"next_id":1,"items":[],"settings":{"proxy_pass":")" + kept_ref + R"("}})";
    auto loaded = model::read_list_file(text);
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->settings.proxy_pass, "");

    auto s = saver();
    std::vector<model::Item> items;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(model::save_download_list(*s, {1, &items, nullptr, &loaded->settings, nullptr},
                                              handle_.get(), list()));
    EXPECT_NE(platform::read_file(list()).value().find(kept_ref), std::string::npos);
    // The entry comes back (the store unlocked): it was never removed, so it still resolves.
    ASSERT_TRUE(store_->write(kept.service, kept.entry, "back", "d"));
    ASSERT_TRUE(model::save_download_list(*s, {1, &items, nullptr, &loaded->settings, nullptr}, handle_.get(),
                                          list()));
    EXPECT_TRUE(store_->peek(kept.service, kept.entry));
}

TEST_F(ListSave, TheSweepKeepsEntriesThatTheWaitingFileNeeds) {
    auto write = model::list_write_function(clock_, handle_);
    model::KeychainReference ref{std::string(model::kKeychainService), handle_->entry_name("proxy")};
    ASSERT_TRUE(store_->write(ref.service, ref.entry, "s", "d"));

    // A saver whose thread is held inside its first write, so that the second job stays waiting.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> started;
    auto holder =
        model::FileSaver::spawn("held saver", [&, gate](const model::SaveJob& job, const model::FileSaver&) {
            if (job.number == 1) {
                started.set_value();
                gate.wait();
            }
            return platform::IoResult<void>{};
        });
    holder->submit(list(), "first");
    started.get_future().wait();
    holder->submit(list(), "second", {ref});

    model::SaveJob with_entry{list(), R"({"next_id":1,"items":[]})", 1, {ref}};
    ASSERT_TRUE(write(with_entry, *holder));
    model::SaveJob without{list(), R"({"next_id":2,"items":[]})", 2, {}};
    ASSERT_TRUE(write(without, *holder));
    EXPECT_EQ(store_->size(), 1u) << "the waiting file still refers to the entry";
    release.set_value();
    ASSERT_TRUE(holder->wait_saved());
}

// Entries of this data folder that no file refers to (a run that ended before its next save left them) go
// at the first save; other folders', other services' and the ones this run has just written stay.
TEST_F(ListSave, UnreferencedEntriesOfThisFolderAreSweptWhenTheEntriesInUseChange) {
    const std::string service(model::kKeychainService);
    store_->put(service, "df-test/debrid/9", "left by a crash");
    store_->put(service, "df-other/debrid/9", "another data folder's");
    store_->put("SomeoneElse", "df-test/debrid/9", "another program's");
    model::keep_package_password(*handle_, 41, "not listed yet");
    model::Settings settings = model::default_settings();
    settings.proxy_pass = "in use";
    std::vector<model::Item> items;
    auto s = saver();
    log::Capture capture;
    auto save = [&] {
        ASSERT_TRUE(
            model::save_download_list(*s, {1, &items, nullptr, &settings, nullptr}, handle_.get(), list()));
        handle_->wait_for_worker();
    };
    save();
    EXPECT_FALSE(store_->peek(service, "df-test/debrid/9"));
    for (auto [svc, entry] : {std::pair{service, "df-test/proxy"},
                              {service, "df-other/debrid/9"},
                              {"SomeoneElse", "df-test/debrid/9"},
                              {service, "df-test/package/41"}})
        EXPECT_TRUE(store_->peek(svc, entry)) << svc << " " << entry;
    EXPECT_NE(capture.text().find("sign-ins: debrid/9 removed from the keychain"), std::string::npos)
        << capture.text();

    // Left again later: found once the entries in use change.
    store_->put(service, "df-test/login/0123456789abcdef", "left again");
    settings.archive_passwords = "also in use";
    save();
    EXPECT_FALSE(store_->peek(service, "df-test/login/0123456789abcdef"));
    EXPECT_TRUE(store_->peek(service, "df-test/archives/passwords"));

    // A store that refuses the removal keeps the entry, and the log says so. (This save writes the archive
    // passwords' reference, the thread having stored them: the entries in use change.)
    store_->put(service, "df-test/login/fedcba9876543210", "refused");
    store_->set_remove_failure("the keyring said no");
    save();
    EXPECT_TRUE(store_->peek(service, "df-test/login/fedcba9876543210"));
    EXPECT_NE(capture.text().find("sign-ins: login/fedcba9876543210 couldn't be removed from the keychain "
                                  "(the keyring said no)"),
              std::string::npos)
        << capture.text();
}

}  // namespace
}  // namespace kzo
