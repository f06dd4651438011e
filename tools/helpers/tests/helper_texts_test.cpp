/*
 * Checks the small helpers behind the tool runs. Time labels, cut names, error messages and keys
 * are tested as text in and text or nothing out, while the folder helpers work on real temporary
 * folders, with modes and taken names set up beforehand. The gallery support question runs a shell
 * script that plays the program. An empty optional stands for refused input, and table rows print
 * their input on failure so the broken one can be told.
 */
#include "tools/helpers/helper_texts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

// Once a larger unit leads, the smaller ones take two digits: 3725 = 3600 + 2*60 + 5 gives
// 1h02m05s. Hours are the largest unit, so a whole day stays 24h.
TEST(PartTimes, LabelsAndTypedTimes) {
    EXPECT_EQ(duration_label(59), "59s");
    EXPECT_EQ(duration_label(60), "1m00s");
    EXPECT_EQ(duration_label(3725), "1h02m05s");
    EXPECT_EQ(duration_label(86400), "24h00m00s");
    struct Case {
        const char* text;
        std::optional<std::uint32_t> seconds;
    };
    // The leading field may pass 59 (62*60 + 5 = 3725), a later one may not, so 1:60 is refused.
    // 1234567890 would fit 32 bits and is refused all the same; 999999999 hours come to about
    // 3.6e12 seconds, which would not fit.
    const Case cases[] = {{"1:02:05", 3725},
                          {"62:05", 3725},
                          {" 90 ", 90},
                          {"1:60", std::nullopt},
                          {"1:2:3:4", std::nullopt},
                          {"1.5", std::nullopt},
                          {"", std::nullopt},
                          {"1234567890", std::nullopt},
                          {"999999999:59:59", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parse_clock_time(c.text), c.seconds) << c.text;
}

TEST(CutPartName, TagsOnceBeforeTheExtension) {
    struct Case {
        const char* name;
        const char* result;
    };
    // 65 and 130 seconds give the tag 1m05s-2m10s. The same tag is not added twice, but a
    // different one stays and the new one follows it. Not every dot starts an extension: a long
    // ending, one with a blank in it and a leading dot all leave the tag at the very end.
    const Case cases[] = {
        {"Video.mp4", "Video (1m05s-2m10s).mp4"},
        {"Video (1m05s-2m10s).mp4", "Video (1m05s-2m10s).mp4"},
        {"Video .mp4", "Video (1m05s-2m10s).mp4"},
        {"Video\u00a0\u3000.mp4", "Video (1m05s-2m10s).mp4"},  // titles end in other blanks too
        {"Video", "Video (1m05s-2m10s)"},
        {"clip.backup1", "clip.backup1 (1m05s-2m10s)"},
        {"Part 1. A", "Part 1. A (1m05s-2m10s)"},
        {".hidden", ".hidden (1m05s-2m10s)"},
        {"Video.", "Video (1m05s-2m10s)."},
        {"Video (0s-10s).mp4", "Video (0s-10s) (1m05s-2m10s).mp4"},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_part_name(c.name, 65, 130), c.result) << c.name;
    EXPECT_EQ(cut_part_name("a.mp4", 3600, 3725), "a (1h00m00s-1h02m05s).mp4");
}

TEST(TooLongPath, NamesThePathOfTheError) {
    const std::string long_name(300, 'n');
    EXPECT_EQ(too_long_path_in_error("ERROR: [Errno 36] File name too long: '/d/x.mp4'"),
              fs::path("/d/x.mp4"));
    EXPECT_FALSE(too_long_path_in_error("ERROR: [Errno 2] No such file: '/d/x.mp4'"));
    // The error number is not the only sign: here it is 2, but a name of 300 bytes is over the
    // usual limit of 255, so the path is still reported.
    EXPECT_EQ(too_long_path_in_error("ERROR: [Errno 2] No such file: '/d/" + long_name + "'"),
              fs::path("/d/" + long_name));
    // Python quotes a text that holds an apostrophe in double quotes, so both kinds must be read,
    // and the apostrophe must not end the path.
    EXPECT_EQ(too_long_path_in_error("[Errno 36] x: \"/d/it's.mp4\""), fs::path("/d/it's.mp4"));
    // The first quote is never closed properly; the path has to come from the quotes after the
    // matching error number.
    EXPECT_EQ(too_long_path_in_error("[Errno 2] x: '/open [Errno 36] y: '/d/z'"), fs::path("/d/z"));
}

TEST(WorkDir, PrivateRuntimeFolderElseTheDataFolderNeverShared) {
    testing::TempDir dir;
    const fs::path runtime = dir.path() / "run";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    // With mode 0700 the runtime folder wins over the data folder.
    EXPECT_EQ(choose_work_dir(runtime, dir.path() / "data"), runtime / "kivodownloadmanager" / "work");
    ::chmod(runtime.c_str(), 0755);  // not private: the data folder's
    const fs::path work = dir.path() / "data" / "work";
    EXPECT_EQ(choose_work_dir(runtime, dir.path() / "data"), work);
    struct stat st {};
    // The folder must exist by the time the choice returns, with access for its owner alone; the
    // mask drops the file type bits from the mode.
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder open to other users is refused even when there is no data folder to fall back on.
    EXPECT_FALSE(choose_work_dir(fs::path("/tmp"), std::nullopt));
    EXPECT_FALSE(dir_is_writable(dir.path() / "missing"));
}

TEST(NextFreeFolder, CountsPastTakenNames) {
    testing::TempDir dir;
    // The first number stands for the bare name, without a suffix.
    EXPECT_EQ(next_free_folder(dir.path(), "v", 1, 20), dir.path() / "v");
    fs::create_directories(dir.path() / "v");
    std::ofstream(dir.path() / "v-2") << "a file takes the name too";
    EXPECT_EQ(next_free_folder(dir.path(), "v", 1, 20), dir.path() / "v-3");
    // The last number is included: v and v-2 are both taken, so 1 to 2 has nothing left. A range
    // that ends before it starts gives nothing either.
    EXPECT_FALSE(next_free_folder(dir.path(), "v", 1, 2));
    EXPECT_FALSE(next_free_folder(dir.path(), "v", 5, 4));
    EXPECT_FALSE(needs_escaping("https://h/a%20b?x=1"));
    EXPECT_TRUE(needs_escaping("https://h/a b"));
}

TEST(AlnumKey, KeepsLettersAndDigitsLowerCased) {
    // The test for a letter or digit is made on the input character, before lower-casing: the
    // combining dot that comes out of U+0130 stays, while a combining accent in the input is
    // dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"Ex-Ample.COM", "examplecom"},
        {"", ""},
        {"\u00c9T\u00c9 2024 !", "\u00e9t\u00e92024"},             // accented capitals kept, lower-cased
        {"\u0130stanbul", "i\u0307stanbul"},                       // one character may map to two
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c3"},  // no final-sigma form: each alone
        {"\u2166-\u00bd_\u0663", "\u2176\u00bd\u0663"},            // numerals of other kinds are kept
        {"a\u0301 \U0001F600\xff", "a"},  // an accent mark, a picture and a broken byte go
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(alnum_key(text), key) << text;
}

}  // namespace
}  // namespace kzo::tools

#include "tools/helpers/run_filters.hpp"

namespace kzo::tools {
namespace {

TEST(RunFilters, DropSafariAndRulesWithoutAProxy) {
    // The match is exact, so the capitalised spelling stays, and the order is kept.
    EXPECT_EQ(browsers_without_safari({"chrome", "safari", "Safari", "firefox"}),
              (std::vector<std::string>{"chrome", "Safari", "firefox"}));
    model::SiteRule agent_only;
    agent_only.site = "a";
    agent_only.user_agent = "x";
    model::SiteRule proxied;
    proxied.site = "b";
    proxied.proxy = "http://p:1";
    proxied.proxy_user = "u";
    proxied.proxy_pass = "secret";
    proxied.headers = {{"X-A", "1"}};
    model::SiteRule none_for_site;
    none_for_site.site = "c";
    // An empty proxy is a set value and differs from an unset one: this rule is kept, the one that
    // leaves the proxy unset is dropped.
    none_for_site.proxy = "";
    auto kept = proxy_site_rules({agent_only, proxied, none_for_site});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], proxied);
    EXPECT_EQ(kept[1], none_for_site);
    EXPECT_TRUE(proxy_site_rules({agent_only}).empty());
}

}  // namespace
}  // namespace kzo::tools

#include "tools/helpers/run_captured.hpp"

namespace kzo::tools {
namespace {

TEST(GalleryRuns, ArgumentsAndTheSupportQuestion) {
    // Turns a refusal into a one-word list, so that each version can be compared as a plain list.
    auto args = [](std::string_view version) {
        auto c = gallery_base_args("/g", version, {"-x"}, "https://h/a");
        return c ? c->args : std::vector<std::string>{"refused"};
    };
    // The version decides on --no-input: 1.27.1 gets it, 1.27.0 does not. The address comes after
    // the double dash, so it can't be taken for an option.
    EXPECT_EQ(args("1.27.1"),
              (std::vector<std::string>{"-x", "--ignore-config", "--no-input", "--", "https://h/a"}));
    EXPECT_EQ(args("1.27.0"), (std::vector<std::string>{"-x", "--ignore-config", "--", "https://h/a"}));
    EXPECT_EQ(args("system"), (std::vector<std::string>{"-x", "--ignore-config", "--", "https://h/a"}));
    EXPECT_EQ(args("odd"),
              (std::vector<std::string>{"-x", "--ignore-config", "--no-input", "--", "https://h/a"}));
    EXPECT_FALSE(gallery_base_args("/g", "1.30", {}, "https://h/a\nb"));
    testing::TempDir dir;
    struct Case {
        std::string body;
        std::optional<bool> answer;  // none: the run's error
    };
    // Exit code 0 means yes. A failed run means no only if its error output says that the address
    // has no extractor; other failures are errors, not answers.
    const Case cases[] = {
        {"echo '[info] ok'", true},
        {"echo '[banner] x'; echo 'ERROR: Unsupported URL: https://h/a' >&2; exit 1", false},
        {"echo '[error] No suitable extractor found for x' >&2; exit 1", false},
        {"echo 'ERROR: HTTP 500' >&2; exit 1", std::nullopt},
    };
    for (const Case& c : cases) {
        // The inner block closes the stream before the run: Linux refuses to execute a file that
        // is still open for writing.
        const fs::path program = dir.path() / "gallery-dl";
        { std::ofstream(program) << "#!/bin/sh\n" << c.body << "\n"; }
        fs::permissions(program, fs::perms::owner_all);
        auto got = gallery_supports(program, "1.30.2", "https://h/a");
        EXPECT_EQ(got ? std::optional<bool>(*got) : std::nullopt, c.answer) << c.body;
        if (!got) {
            EXPECT_EQ(got.error().message, "HTTP 500");
        }
    }
}

}  // namespace
}  // namespace kzo::tools
