/*
 * Tests write_new_private_file against a real folder: what lands on disk when it succeeds, and
 * what the error holds when it is refused. The fixture makes a new scratch folder before each test
 * and removes it afterwards, so the tests share no files. The refusal test takes one error through
 * its kind, its code and its wording in two languages.
 */
#include "tools/helpers/scratch.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "i18n/io_error_text.hpp"
#include "testing/in_language.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

class PrivateFile : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = make_scratch_dir(fs::temp_directory_path());
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on
        // folder_ being set.
        ASSERT_TRUE(made) << made.error().text;
        folder_ = *made;
    }
    void TearDown() override {
        // With the error code passed in, a failed removal is ignored instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
};

TEST_F(PrivateFile, IsWrittenWholeAndOnlyForItsOwner) {
    auto written = write_new_private_file(folder_, "cookies.txt", "one\ntwo\n");
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(*written, folder_ / "cookies.txt");
    std::ifstream in(*written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");
    struct stat st {};
    ASSERT_EQ(::stat(written->c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The refusal keeps the system's kind and code, reads in English as it always did, and is worded in the
// interface language where it is shown, the system's words inside it as they came.
TEST_F(PrivateFile, ARefusedWriteIsTheProgramsSentenceRoundTheSystemsWords) {
    ASSERT_TRUE(write_new_private_file(folder_, "taken", "x"));
    struct Case {
        fs::path folder;
        std::string name;
        platform::IoErrorKind kind;
        int code;
    };
    // The first row meets the file written just above; the second names a folder that was never
    // made.
    const Case cases[] = {
        {folder_, "taken", platform::IoErrorKind::AlreadyExists, EEXIST},
        {folder_ / "gone", "file", platform::IoErrorKind::NotFound, ENOENT},
    };
    for (const Case& c : cases) {
        auto refused = write_new_private_file(c.folder, c.name, "y");
        ASSERT_FALSE(refused) << c.name;
        const platform::IoError& error = refused.error();
        const std::string path = (c.folder / c.name).string();
        // The expected words are asked of the system for the same code, so the test does not
        // depend on how the platform phrases it.
        const std::string words = platform::os_error_text(c.code);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.os_code, c.code);
        EXPECT_EQ(error.text, "cannot write " + path + ": " + words);
        EXPECT_EQ(i18n::io_error_text(error), error.text);
        // German puts the path first and the verb last, so the sentence has to be built anew from
        // the error's parts; translating the start of error.text would not do.
        EXPECT_EQ(testing::worded_in("de", [&] { return i18n::io_error_text(error); }),
                  path + " kann nicht geschrieben werden: " + words);
    }
    std::ifstream in(folder_ / "taken", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");  // never written over
}

}  // namespace
}  // namespace kzo::tools
