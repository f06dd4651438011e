#include "app/core/view/links/duplicate_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

TEST(FinishedFileGone, OnlyAFileMissingFromAFolderThatIsThere) {
    kzo::testing::TempDir dir{"gone"};
    std::ofstream(dir.path() / "here.bin") << "x";
    EXPECT_FALSE(finished_file_gone(dir.path() / "here.bin"));
    EXPECT_TRUE(finished_file_gone(dir.path() / "deleted.bin"));
    EXPECT_FALSE(finished_file_gone(dir.path() / "unplugged" / "file.bin"));
}

}  // namespace
}  // namespace kzo::app
