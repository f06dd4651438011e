/*
 * Feeds scripted data to the functions that write, skip or refuse a single archive entry, with no
 * archive involved. Each test gets a fresh ExtractContext from the fixture, passes it to the calls
 * together with a reader, and then looks at the result, the files under root and what the context
 * gathered: the skipped list and the byte counts. The context is shared by successive calls within
 * one test, so its counts and limits run across entries.
 */
#include "extract/extract_context.hpp"

#include <gtest/gtest.h>

#include <variant>

#include <atomic>

#include "extract/tests/fixtures.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoErrorKind;

// A reader that hands out the chunks in order; an error chunk is returned once in its place.
struct ScriptedReader {
    std::vector<std::variant<std::string, IoError>> chunks;
    // Counts the chunks taken so far, so a test can read it afterwards to see how far the reading
    // went.
    std::size_t next = 0;
    std::function<void()> after_first = {};
    EntryReader reader() {
        // The returned reader points back to this object, which therefore has to stay alive and in
        // place while the reader is used.
        return [this](char* buffer, std::size_t n) -> platform::IoResult<std::size_t> {
            // Zero bytes means the end of the data, and further calls keep giving it.
            if (next >= chunks.size()) return std::size_t{0};
            auto& chunk = chunks[next++];
            // Since next has already moved on, this runs while the second chunk is being fetched,
            // before its bytes are handed over.
            if (next == 2 && after_first) after_first();
            if (auto* e = std::get_if<IoError>(&chunk)) return std::unexpected(*e);
            auto& data = std::get<std::string>(chunk);
            // A chunk has to fit the caller's buffer: next is already past it, so anything beyond
            // n isn't handed out by a later call.
            std::size_t take = std::min(n, data.size());
            std::copy_n(data.data(), take, buffer);
            return take;
        };
    }
};

struct ContextFixture : ::testing::Test {
    kzo::testing::TempDir dir;
    ExtractContext context;
    void SetUp() override {
        // One level below the temp folder, which leaves room for a test to put things beside root
        // and see that they stay untouched.
        context.root = dir.path() / "root";
        fs::create_directories(context.root);
        // Wide limits, so that a test meets one only after lowering it.
        context.max_bytes = 1 << 30;
        context.max_entries = 100;
    }
};

TEST_F(ContextFixture, ReaderErrorsBecomeDamageOrIoAndInterruptionsAreRetried) {
    struct Case {
        IoError error;
        std::optional<ExtractErrorKind> kind;  // none: written after a retry
    };
    const Case cases[] = {
        {IoError::make(IoErrorKind::Interrupted, "again"), std::nullopt},
        {IoError::make(IoErrorKind::InvalidData, "bad block"), ExtractErrorKind::Damaged},
        {IoError::make(IoErrorKind::PermissionDenied, "no"), ExtractErrorKind::Io},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The error sits between two pieces of data, so after a retry the file must read "abcdef",
        // with nothing lost or repeated.
        ScriptedReader script{{std::string("abc"), c.error, std::string("def")}};
        // Each case writes under its own name, so a file left by one can't affect the next.
        std::string name = "f" + std::to_string(n++);
        auto r = safe_target_path(context, name, false, 0, script.reader());
        if (!c.kind) {
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(testing::read_bytes(context.root / name), "abcdef");
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, *c.kind);
        }
    }
    EXPECT_EQ(ExtractError::damaged("bad block").display(), "damaged: bad block");
}

TEST_F(ContextFixture, CancelTakesEffectAfterTheCurrentChunk) {
    std::atomic<bool> cancel{false};
    context.cancel = &cancel;
    ScriptedReader script{{std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')}};
    script.after_first = [&] { cancel = true; };
    auto r = safe_target_path(context, "big.bin", false, 0, script.reader());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::Cancelled);
    // The flag is set during the second read, and that chunk is still counted: 100 + 100 bytes.
    // The third is never asked for.
    EXPECT_EQ(context.file_bytes, 200u);
    EXPECT_EQ(script.next, 2u) << "no chunk is read after the cancel was seen";
}

TEST_F(ContextFixture, FoldersThroughLinksOrFilesAreSkippedAndDrained) {
    fs::create_directories(dir.path() / "outside");
    fs::create_directory_symlink(dir.path() / "outside", context.root / "l");
    testing::write_bytes(context.root / "f", "file");
    ScriptedReader through{{std::string("xyz")}};
    // Skipping isn't a failure: the call succeeds, and the entry shows up only in the skipped
    // list.
    ASSERT_TRUE(safe_target_path(context, "l/x.txt", true, 3, through.reader()));
    ScriptedReader blocked{{std::string("xyz")}};
    ASSERT_TRUE(safe_target_path(context, "f/x.txt", true, 3, blocked.reader()));
    ASSERT_TRUE(extract_dir_entry(context, "l/sub"));
    EXPECT_EQ(context.skipped, (std::vector<SkippedEntry>{{"l/x.txt", "through a link"},
                                                          {"f/x.txt", "a file is in the way"},
                                                          {"l/sub", "through a link"}}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
    // Two refused files of 3 bytes each were read to their end. The refused folder l/sub has no
    // data and adds nothing.
    EXPECT_EQ(context.total_bytes, 6u) << "skipped data still counts";
    EXPECT_EQ(context.file_bytes, 0u);
}

TEST_F(ContextFixture, SpecialEntriesAreCountedSkippedAndSizeChecked) {
    context.max_entries = 1;
    ScriptedReader first{{std::string("")}};
    // A refused entry still uses up the entry limit, so with a limit of 1 the first is skipped and
    // the second ends in an error.
    ASSERT_TRUE(refuse_special_entry(context, "dev", 0, first.reader()));
    EXPECT_EQ(context.skipped, (std::vector<SkippedEntry>{{"dev", "link or device"}}));
    ScriptedReader second{{std::string("")}};
    auto over = refuse_special_entry(context, "dev2", 0, second.reader());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ExtractErrorKind::TooManyEntries);
}

}  // namespace
}  // namespace kzo::extract
