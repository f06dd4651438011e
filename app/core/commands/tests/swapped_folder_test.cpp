// An assistant's download folder swapped back and forth with a link to a folder outside while its
// downloads are removed with their files: nothing outside is ever removed, whenever the swap falls.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/naming/suffixes.hpp"
#include "platform/files/fs_helpers.hpp"

namespace kzo::app {
namespace {

using namespace core_names;

// The user's own files outside, named as the download's.
const std::vector<std::string> kNames = {"got.bin", "got.bin.kzo.part", "got.bin.kzo.json"};

class SwappedFolder : public testing::CoreWithDownloads {
  protected:
    void SetUp() override {
        CoreWithDownloads::SetUp();
        fs::create_directories(folder);
        fs::create_directories(outside);
        fs::create_directory_symlink(outside, aside);
        for (const std::string& name : kNames) std::ofstream(outside / name) << "the user's own file";
    }
    // Each of the download's files made in the real folder, wherever it is now.
    void make_own_files(int real) {
        for (const std::string& name : kNames) {
            const int fd = ::openat(real, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    // An assistant's finished download in `folder`, removed with its files; true once they are gone.
    bool remove_with_files(std::uint64_t id) {
        model::Item item;
        item.id = id;
        item.file_name = "got.bin";
        item.url = "http://127.0.0.1:1/got.bin";
        item.dest = folder / "got.bin";
        item.status = model::DownloadStatus::Complete;
        item.assistant = true;
        core->add_item(std::move(item));
        remove_list_downloads(core->store(), *core->settings, core->ports, core->tell(), {id}, true);
        return eventually([&] { return core->jobs.deleter->pending()->count() == 0; });
    }
    std::vector<std::string> outside_left() const {
        std::vector<std::string> left;
        for (const std::string& name : kNames)
            if (platform::path_present(outside / name)) left.push_back(name);
        return left;
    }

    fs::path folder = f.dir.path() / "Downloads" / "Sub";
    fs::path aside = f.dir.path() / "Downloads" / "Sub-aside";
    fs::path outside = f.dir.path() / "outside";
};

TEST_F(SwappedFolder, DeletesThroughAFolderSwappedForALinkNeverRemoveAFileOutside) {
    const int real = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE);
    });
    int rounds = 0;
    for (; rounds < 300 && outside_left() == kNames; ++rounds) {
        make_own_files(real);
        ASSERT_TRUE(remove_with_files(static_cast<std::uint64_t>(rounds) + 1));
    }
    stop = true;
    swapper.join();
    ::close(real);
    EXPECT_EQ(outside_left(), kNames) << "after " << rounds << " rounds";
    for (const std::string& name : kNames) {
        if (platform::path_present(outside / name)) {
            EXPECT_EQ(platform::read_file(outside / name).value_or(""), "the user's own file") << name;
        }
    }
}

// A folder that is a link already when the removal looks: one leading inside the download folders is
// the folder, its files go; one leading outside keeps them, told as not deleted.
TEST_F(SwappedFolder, AFolderThatIsALinkWhenTheRemovalLooksIsHeldToWhereItLeadsThen) {
    struct Case {
        const char* what;
        bool inside;
    };
    const Case cases[] = {{"a link inside", true}, {"a link outside", false}};
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = c.inside ? downloads / "Real" : outside;
        fs::create_directories(target);
        fs::remove_all(folder);
        fs::create_directory_symlink(target, folder);
        for (const std::string& name : kNames) std::ofstream(target / name) << "the user's own file";
        ASSERT_TRUE(remove_with_files(++id));
        EXPECT_EQ(platform::path_present(target / "got.bin"), !c.inside);
        EXPECT_EQ(platform::path_present(target / "got.bin.kzo.part"), !c.inside);
        EXPECT_TRUE(fs::is_symlink(folder));
    }
    EXPECT_EQ(outside_left(), kNames);
    EXPECT_TRUE(eventually([&] { return !f.face->notices_now().empty(); }));
}

}  // namespace
}  // namespace kzo::app
