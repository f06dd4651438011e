// The files read at start refuse what is not a regular file of a size that fits them, at once and without
// reading on: a pipe nobody writes to, a link to a device that never ends, a file far too large.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "model/devices_file.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "model/rss_store.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

namespace fs = std::filesystem;

// The expected reasons and file types below are chosen by nested conditionals that end in the
// TooLarge case, so a further kind would silently get its texts.
enum class Odd { Pipe, LinkToZero, TooLarge };

// Makes the odd file at `at`; a large one is sparse, so it costs no disk.
void make(Odd odd, const fs::path& at, std::uint64_t size) {
    // The feeds test puts a file in a "remote" folder that does not exist yet.
    fs::create_directories(at.parent_path());
    switch (odd) {
        case Odd::Pipe:
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            break;
        case Odd::LinkToZero:
            fs::create_symlink("/dev/zero", at);
            break;
        case Odd::TooLarge:
            // The empty file has to exist before it can be resized. Only this kind uses the size.
            ASSERT_TRUE(platform::write_text_file(at, ""));
            fs::resize_file(at, size);
            break;
    }
}

std::string name_of(Odd odd) {
    return odd == Odd::Pipe ? "a pipe" : odd == Odd::LinkToZero ? "a link to /dev/zero" : "a file too large";
}

class StartFiles : public ::testing::Test {
  protected:
    // The model remembers lists it could not open beyond the call that found them, and saving
    // consults that memory. It is cleared on both sides so that no test inherits another's
    // entries.
    void SetUp() override { model::clear_unreadable_lists_for_tests(); }
    void TearDown() override { model::clear_unreadable_lists_for_tests(); }
    testing::TempDir dir_;
};

TEST_F(StartFiles, TheListAndItsBackupsRefuseOddFilesAndAreNeverReplaced) {
    for (Odd odd : {Odd::Pipe, Odd::LinkToZero, Odd::TooLarge}) {
        // A folder for each kind, since mkfifo and create_symlink fail when the path is already
        // taken.
        testing::TempDir dir;
        const fs::path list = dir.path() / "downloads.json";
        // One byte over the limit is enough to be refused. The newest backup is made odd as well,
        // so the load has nothing to fall back on.
        make(odd, list, model::kMostListFileBytes + 1);
        make(odd, model::backup_path(list, 0), model::kMostListFileBytes + 1);
        platform::FakeClock clock;
        auto l = model::load_list_at_start(list, clock);
        EXPECT_FALSE(l.source) << name_of(odd);
        EXPECT_TRUE(l.list_protected) << name_of(odd);
        const std::string why = odd == Odd::Pipe         ? "not a regular file but a named pipe"
                                : odd == Odd::LinkToZero ? "not a regular file but a character device"
                                                         : "larger than the 512 MiB such a file may have";
        EXPECT_NE(l.notice.find("The download list " + list.string() + " could not be opened (" + why + ")"),
                  std::string::npos)
            << l.notice;
        EXPECT_EQ(l.notice.find(model::backup_path(list, 0).string()), std::string::npos)
            << "a backup is passed over without a word: " << l.notice;
        // The settings are read from the same file as the list, so this reader has to refuse it
        // too.
        EXPECT_FALSE(model::load_settings_at_start(list)) << name_of(odd);

        auto saver = model::FileSaver::synchronous("list saver", model::list_write_function(clock, nullptr));
        // Tries to save over the list that was just refused. If this went through, an empty list
        // would replace a file that may still hold the user's downloads.
        auto saved = model::save_download_list(*saver, {l.next_id, &l.items, nullptr, &l.settings, &l.queues},
                                               nullptr, list);
        ASSERT_FALSE(saved) << name_of(odd);
        EXPECT_EQ(saved.error().text, model::kUnreadableListText);
        for (const fs::path& p : {list, model::backup_path(list, 0)}) {
            // symlink_status looks at the link itself. Plain status would follow it and report the
            // character device behind it.
            const auto status = fs::symlink_status(p);
            EXPECT_EQ(status.type(), odd == Odd::Pipe         ? fs::file_type::fifo
                                     : odd == Odd::LinkToZero ? fs::file_type::symlink
                                                              : fs::file_type::regular)
                << name_of(odd) << ": " << p << " is left as it is";
        }
        EXPECT_FALSE(platform::path_present(model::held_list_path(list))) << "nor beside it";
        // The next kind has to be refused on its own account, not because of this one's entry.
        model::clear_unreadable_lists_for_tests();
    }
}

TEST_F(StartFiles, TheFeedsAndThePairedPhonesRefuseOddFiles) {
    // One size serves both readers, so it has to stay above the limit of each.
    constexpr std::uint64_t k50MB = 50'000'000;
    struct Reader {
        const char* name;
        fs::path file;
        std::function<bool(const fs::path&)> refused;  // true when the start read nothing from it
    };
    const Reader readers[] = {
        {"rss.json", dir_.path() / "rss.json",
         [](const fs::path& p) {
             auto loaded = model::load_rss_at_start(p);
             // An empty store is not enough: no copy of the refused file may have been set aside
             // either.
             return !loaded.kept_copy && loaded.store.feeds.empty();
         }},
        {"devices.json", dir_.path() / "remote" / "devices.json",
         [](const fs::path& p) { return model::load_devices_at_start(p).empty(); }},
    };
    for (const Reader& r : readers) {
        for (Odd odd : {Odd::Pipe, Odd::LinkToZero, Odd::TooLarge}) {
            // Clears the previous kind from the path. In the first round there is nothing to
            // remove, which is not an error.
            fs::remove(r.file);
            make(odd, r.file, k50MB);
            EXPECT_TRUE(r.refused(r.file)) << r.name << ", " << name_of(odd);
            EXPECT_TRUE(platform::path_present(r.file))
                << r.name << ", " << name_of(odd) << ": left in place";
        }
    }
}

TEST_F(StartFiles, TheBoundedReadSaysWhyAndTakesWhatFits) {
    const fs::path file = dir_.path() / "small.json";
    ASSERT_TRUE(platform::write_text_file(file, "12345"));
    // The limit is inclusive: five bytes fit a limit of 5 and fail at 4.
    EXPECT_EQ(platform::read_regular_file(file, 5).value(), "12345");
    auto longer = platform::read_regular_file(file, 4);
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().text, "larger than the 4 bytes such a file may have");
    fs::create_symlink(file, dir_.path() / "link.json");
    EXPECT_EQ(platform::read_regular_file(dir_.path() / "link.json", 64).value(), "12345")
        << "a link to a regular file is followed";
    // A directory and a missing file have error kinds of their own, so callers can tell a first
    // start from a damaged one.
    EXPECT_EQ(platform::read_regular_file(dir_.path(), 64).error().kind, platform::IoErrorKind::IsADirectory);
    EXPECT_EQ(platform::read_regular_file(dir_.path() / "none", 64).error().kind,
              platform::IoErrorKind::NotFound);
    // 512 << 20 is 536870912 bytes and 64 << 10 is 65536. Both are whole multiples of a larger
    // unit and are written in it, while the limit of 4 above stays in bytes.
    EXPECT_EQ(platform::limit_text(std::uint64_t{512} << 20), "512 MiB");
    EXPECT_EQ(platform::limit_text(64 << 10), "64 KiB");
}

}  // namespace
}  // namespace kzo
