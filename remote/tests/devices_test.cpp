/*
 * Tests the store of paired phones on real files, with a clock moved by hand.
 * `read_paired_devices` builds the store, and the other functions then change it or save it. The
 * thread through the tests is `unreadable_since_try`: it is set when a file exists but gives no
 * list, and such a file stays untouched until a retry can read it or a save moves it aside.
 */
#include "remote/devices.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::remote {
namespace {

namespace fs = std::filesystem;

// The function returned by `fn` points back to this object, so the clock must outlive the store
// and stay where it is. A later change of `now` is seen by the store at its next call.
struct Clock {
    std::int64_t now = 1'700'000'000;
    std::function<std::int64_t()> fn() {
        return [this] { return now; };
    }
};

// The file holds the hash of the token, not the token `t` itself.
const std::string kOne =
    R"([{"id":"0a0b0c0d","name":"Pixel","added":1,"seen":2,"hash":")" + hash_token("t") + R"("}])";

TEST(Devices, ReadingTheFile) {
    // A missing or blank file counts as an empty list, not as damage. One entry without `seen`
    // makes the whole file unreadable, so a later save cannot silently drop that phone.
    struct Case {
        std::string name;
        std::optional<std::string> content;  // none: no file
        std::size_t devices;
        bool kept;  // unreadable: left alone
    } cases[] = {{"missing", std::nullopt, 0, false},
                 {"empty list", "[]  \n", 0, false},
                 {"blanks", "  \n ", 0, false},
                 {"one", kOne, 1, false},
                 {"a device without seen", R"([{"id":"a","name":"b","added":1,"hash":"c"}])", 0, true},
                 {"not JSON", "{oops", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir("devices");
        const fs::path path = dir.path() / "devices.json";
        if (c.content) {
            ASSERT_TRUE(platform::write_text_file(path, *c.content));
        }
        Clock clock;
        PairedDevices store = read_paired_devices(path, clock.fn());
        EXPECT_EQ(store.devices.size(), c.devices);
        EXPECT_EQ(store.unreadable_since_try.has_value(), c.kept);
        // The time of loading counts as the last save, and the wait before `seen` is written again
        // starts there.
        EXPECT_EQ(store.saved_at, clock.now);
    }
}

// The store the server builds at start reads only a regular file within the 1 MiB limit: a longer one (even
// one that lists a phone), a pipe nobody writes to and a link to a device are refused at once, kept as a
// damaged file is, and moved aside before a save.
TEST(Devices, AFileThatIsNoListTheProgramReadsIsRefusedAtOnce) {
    enum class Odd { Large, Pipe, LinkToZero };
    for (Odd odd : {Odd::Large, Odd::Pipe, Odd::LinkToZero}) {
        SCOPED_TRACE(static_cast<int>(odd));
        testing::TempDir dir("devices");
        const fs::path path = dir.path() / "devices.json";
        if (odd == Odd::Large) {
            // Spaces after the list keep it valid JSON, so at 2 MiB only the size can be the
            // reason for refusal.
            std::string large = kOne;
            large.resize(std::size_t{2} << 20, ' ');
            ASSERT_TRUE(platform::write_text_file(path, large));
        } else if (odd == Odd::Pipe) {
            // Opening a pipe to read normally blocks until a writer comes, so a plain open would
            // hang the test here.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            // `/dev/zero` never ends, so a read up to the end of the file would not return.
            fs::create_symlink("/dev/zero", path);
        }
        Clock clock;
        PairedDevices store = read_paired_devices(path, clock.fn());
        EXPECT_TRUE(store.devices.empty());
        EXPECT_TRUE(store.unreadable_since_try.has_value());
        // The large file does list the phone with token `t`; no match shows that nothing was taken
        // from it.
        EXPECT_FALSE(match_token(store, "t"));
        save_devices(store);
        EXPECT_TRUE(platform::path_present(fs::path(path.string() + ".bad")));
        // The path now holds a new file. For the link this also shows that the save did not write
        // through it to the device.
        EXPECT_EQ(platform::read_file(path).value_or(""), "[]");
    }
}

TEST(Devices, AnUnreadableFileIsNeverOverwrittenAndComesBack) {
    testing::TempDir dir("devices");
    const fs::path path = dir.path() / "devices.json";
    ASSERT_TRUE(platform::write_text_file(path, "garbage"));
    Clock clock;
    // The capture sits in an optional so that `reset` can end it before the rest of the test.
    std::optional<log::Capture> logged(std::in_place);
    PairedDevices store = read_paired_devices(path, clock.fn());
    EXPECT_EQ(logged->text(), "") << "a start says nothing of it";
    logged.reset();
    EXPECT_EQ(*platform::read_file(path), "garbage") << "nor renames it";
    EXPECT_FALSE(platform::path_present(fs::path(path.string() + ".bad")));
    // This phone is paired while the file is unreadable and so far exists only in memory; the
    // retry must merge it, not lose it.
    store.devices.push_back(Device{"11111111", "New", 5, 5, hash_token("n")});
    // Readable again: the old phones are back, the new one after them.
    ASSERT_TRUE(platform::write_text_file(path, kOne));
    // The time of the retry is passed in, 11 seconds ahead, so the test need not sleep through the
    // pause between tries.
    retry_unreadable(store, std::chrono::steady_clock::now() + std::chrono::seconds(11));
    ASSERT_EQ(store.devices.size(), 2u);
    EXPECT_EQ(store.devices[0].name, "Pixel");
    EXPECT_EQ(store.devices[1].name, "New");
    // Still bad when a save is due: the file is moved aside first.
    ASSERT_TRUE(platform::write_text_file(path, "garbage"));
    PairedDevices bad = read_paired_devices(path, clock.fn());
    save_devices(bad);
    EXPECT_EQ(*platform::read_file(fs::path(path.string() + ".bad")), "garbage");
    EXPECT_EQ(*platform::read_file(path), "[]");
}

TEST(Devices, BytesModeAndSeenSavedAfter601Seconds) {
    testing::TempDir dir("devices");
    // The `remote` folder does not exist yet; the save has to create it.
    const fs::path path = dir.path() / "remote" / "devices.json";
    Clock clock;
    PairedDevices store = read_paired_devices(path, clock.fn());
    store.devices.push_back(Device{"0a0b0c0d", "Pixel", 1, 2, hash_token("token")});
    save_devices(store);
    EXPECT_EQ(*platform::read_file(path),
              "[\n  {\n    \"id\": \"0a0b0c0d\",\n    \"name\": \"Pixel\",\n    \"added\": 1,\n"
              "    \"seen\": 2,\n    \"hash\": \"" +
                  hash_token("token") + "\"\n  }\n]");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exactly 600 seconds after the save the token matches but the file keeps `seen` at 2. One
    // second later the limit is passed and the match writes the new time, so frequent requests do
    // not cause a write each.
    clock.now += 600;
    EXPECT_EQ(match_token(store, "token"), "0a0b0c0d");
    EXPECT_NE(platform::read_file(path)->find("\"seen\": 2,"), std::string::npos);
    clock.now += 1;
    EXPECT_EQ(match_token(store, "token"), "0a0b0c0d");
    EXPECT_NE(platform::read_file(path)->find("\"seen\": " + std::to_string(clock.now)), std::string::npos);
    EXPECT_FALSE(match_token(store, "other"));
}

TEST(Devices, TheLastOfEqualHashesWinsAndForgetSavesOnlyAChange) {
    Clock clock;
    // Without a path there is no file to look at, so `saved_at` serves as the sign that a save
    // took place.
    PairedDevices store = read_paired_devices(std::nullopt, clock.fn());
    // The hash of `c` is shorter than a real one and must simply not match.
    store.devices = {
        {"a", "A", 1, 1, hash_token("x")}, {"b", "B", 1, 1, hash_token("x")}, {"c", "C", 1, 1, "short"}};
    EXPECT_EQ(match_token(store, "x"), "b");
    clock.now += 5;
    // An unknown id changes nothing, so `saved_at` stays 5 seconds behind the clock; removing `a`
    // brings it level.
    forget_device(store, "zzz");
    EXPECT_NE(store.saved_at, clock.now);
    forget_device(store, "a");
    EXPECT_EQ(store.saved_at, clock.now);
    EXPECT_EQ(store.devices.size(), 2u);
}

}  // namespace
}  // namespace kzo::remote
