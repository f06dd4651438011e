#include "engine/part/resume_at_start.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "testing/unprivileged.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;

std::string state_text(std::string_view url) {
    return R"({"url": ")" + std::string(url) + R"(", "size": 10, "ranges": true, "segments": [[0, 4, 10]]})";
}

// The names next to the target, with what each file holds.
std::set<std::pair<std::string, std::string>> files_in(const fs::path& folder) {
    std::set<std::pair<std::string, std::string>> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        auto text = platform::read_file(entry.path());
        out.emplace(entry.path().filename().string(), text ? *text : "");
    }
    return out;
}

TEST(LoadResumeState, LegacyNamesAtStart) {
    const std::string old_state = state_text("https://example.test/old");
    const std::string new_state = state_text("https://example.test/new");
    using Files = std::set<std::pair<std::string, std::string>>;
    struct Case {
        std::string name;
        Files before;
        Files after;
        std::optional<std::string> url;  // of the state read
    };
    const std::vector<Case> cases = {
        {"both legacy files move",
         {{"movie.mp4.quorbel.part", "PART"}, {"movie.mp4.quorbel.json", old_state}},
         {{"movie.mp4.kzo.part", "PART"}, {"movie.mp4.kzo.json", old_state}},
         "https://example.test/old"},
        {"only the json moves, no part file is made",
         {{"movie.mp4.quorbel.json", old_state}},
         {{"movie.mp4.kzo.json", old_state}},
         "https://example.test/old"},
        {"a current part file keeps the legacy json where it is",
         {{"movie.mp4.quorbel.json", old_state},
          {"movie.mp4.quorbel.part", "OLD"},
          {"movie.mp4.kzo.part", "NEW"}},
         {{"movie.mp4.quorbel.json", old_state},
          {"movie.mp4.quorbel.part", "OLD"},
          {"movie.mp4.kzo.part", "NEW"}},
         std::nullopt},
        {"both jsons: the legacy one stays, the current one is read",
         {{"movie.mp4.quorbel.json", old_state},
          {"movie.mp4.quorbel.part", "OLD"},
          {"movie.mp4.kzo.json", new_state}},
         {{"movie.mp4.quorbel.json", old_state},
          {"movie.mp4.quorbel.part", "OLD"},
          {"movie.mp4.kzo.json", new_state}},
         "https://example.test/new"},
        {"a legacy part file without its json stays",
         {{"movie.mp4.quorbel.part", "OLD"}},
         {{"movie.mp4.quorbel.part", "OLD"}},
         std::nullopt},
        {"nothing there", {}, {}, std::nullopt},
        {"current files alone are read as they are",
         {{"movie.mp4.kzo.json", new_state}, {"movie.mp4.kzo.part", "NEW"}},
         {{"movie.mp4.kzo.json", new_state}, {"movie.mp4.kzo.part", "NEW"}},
         "https://example.test/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        for (const auto& [name, text] : c.before)
            ASSERT_TRUE(platform::write_text_file(dir.path() / name, text));
        auto state = load_resume_state(dir.path() / "movie.mp4");
        EXPECT_EQ(files_in(dir.path()), c.after);
        ASSERT_EQ(state.has_value(), c.url.has_value());
        if (state) {
            EXPECT_EQ(state->url, *c.url);
            EXPECT_EQ(state->dest, dir.path() / "movie.mp4");
        }
    }
}

// The part file cannot be moved: in a sticky folder, "nobody" may not rename root's part file, though it
// could rename its own json. Then the json stays too and there is no state.
TEST(LoadResumeState, APartFileThatCannotMoveKeepsEverythingInPlace) {
    testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const fs::path old_part = folder / "movie.mp4.quorbel.part";
    const fs::path old_side = folder / "movie.mp4.quorbel.json";
    ASSERT_TRUE(platform::write_text_file(old_part, "OLD"));
    ASSERT_TRUE(platform::write_text_file(old_side, state_text("https://example.test/old")));
    ASSERT_EQ(::chmod(old_side.c_str(), 0666), 0);
    ASSERT_EQ(::chown(old_side.c_str(), 65534, 65534), 0);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the json to another user";

    auto seen = testing::run_as_nobody([&] {
        // The json alone could be moved by this user; the rule says it must not be.
        return std::string(load_resume_state(folder / "movie.mp4") ? "state" : "none");
    });
    if (!seen) GTEST_SKIP() << "cannot switch to the user nobody here";
    EXPECT_EQ(*seen, "none");
    EXPECT_TRUE(fs::exists(old_part));
    EXPECT_TRUE(fs::exists(old_side));
    EXPECT_FALSE(fs::exists(folder / "movie.mp4.kzo.part"));
    EXPECT_FALSE(fs::exists(folder / "movie.mp4.kzo.json"));
}

}  // namespace
}  // namespace kzo::engine
