// The storage over the app's handles: what it refuses, where unchosen bytes go, and how it gets files back.
#include "torrent/storage/authorized_storage.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/session.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using platform::IoErrorKind;

// Written out as an integer so that every offset in the mapping table is exact 64-bit arithmetic;
// 16384 is its sixty-fourth part.
constexpr std::uint64_t kMiB = 1048576;
// Must stay forty lower-case hex digits with letters among them: the tests compare folder names
// with this spelling, upper-case it to check the folding, and cut digits off to build names that
// have to be refused.
const std::string kHash = "0123456789abcdef0123456789abcdef01234567";

// A parts file holds the first piece and the last piece length back to back. An offset in the head
// maps to itself; one in the tail maps to offset - length + 2 * piece, so 9.5 MiB of a 10 MiB file
// lands at 1.5 MiB. When a file is no longer than two pieces nothing lies between, and offsets
// stay as they are, as the 1.5 MiB and 100 byte rows show.
TEST(PartsMapping, KeepsTheFirstAndLastPieceLengthOfAFile) {
    struct Case {
        std::uint64_t length, piece, offset, size;
        PartsPlace::Kind kind;
        std::uint64_t parts_offset;
    };
    // Two rows guard the end check. 100 bytes before the end, a 16384 byte block runs past the
    // file. With the offset near the 64-bit maximum, offset + size wraps round to 16373, which a
    // plain sum would take for a valid end inside the file.
    const Case cases[] = {
        {10 * kMiB, kMiB, 0, 16384, PartsPlace::Kept, 0},
        {10 * kMiB, kMiB, kMiB - 16384, 16384, PartsPlace::Kept, kMiB - 16384},
        {10 * kMiB, kMiB, 9 * kMiB + kMiB / 2, 16384, PartsPlace::Kept, kMiB + kMiB / 2},
        {10 * kMiB, kMiB, 9 * kMiB, 16384, PartsPlace::Kept, kMiB},
        {10 * kMiB, kMiB, 5 * kMiB, 16384, PartsPlace::Middle, 0},
        {10 * kMiB, kMiB, 10 * kMiB - 100, 16384, PartsPlace::Outside, 0},
        {10 * kMiB, kMiB, ~std::uint64_t{0} - 10, 16384, PartsPlace::Outside, 0},
        {kMiB + kMiB / 2, kMiB, 0, 16384, PartsPlace::Kept, 0},
        {kMiB + kMiB / 2, kMiB, kMiB / 2 + 16384, 16384, PartsPlace::Kept, kMiB / 2 + 16384},
        {kMiB + kMiB / 2, kMiB, kMiB + kMiB / 2 - 16384, 16384, PartsPlace::Kept, kMiB + kMiB / 2 - 16384},
        {100, kMiB, 0, 100, PartsPlace::Kept, 0},
    };
    for (const Case& c : cases) {
        const PartsPlace place = map_parts_block(c.length, c.piece, c.offset, c.size);
        EXPECT_EQ(place.kind, c.kind) << c.length << " " << c.offset;
        // The parts offset has a meaning for a kept block alone; in the Middle and Outside rows
        // the 0 is a filler and is not compared.
        if (c.kind == PartsPlace::Kept) {
            EXPECT_EQ(place.offset, c.parts_offset) << c.length << " " << c.offset;
        }
    }
}

// Upper case folds to the lower-case folder, so one torrent can't end up with two. The last two
// names are still forty characters long, which shows that the digits themselves are checked and
// not just the length; the "../" one would otherwise leave the session folder.
TEST(PartsFolder, OnlyFortyHexDigitsNameOne) {
    const fs::path session = "/data/torrents/session";
    EXPECT_EQ(parts_folder_path(session, kHash), session / (kHash + ".parts"));
    EXPECT_EQ(parts_folder_path(session, "0123456789ABCDEF0123456789ABCDEF01234567"),
              session / (kHash + ".parts"));
    EXPECT_FALSE(parts_folder_path(session, kHash.substr(1)));
    EXPECT_FALSE(parts_folder_path(session, "g" + kHash.substr(1)));
    EXPECT_FALSE(parts_folder_path(session, "../" + kHash.substr(3)));
}

class PartsFileTest : public ::testing::Test {
  protected:
    // Names a file inside a folder that does not exist yet. Tests that need the folder beforehand
    // create it themselves, since one of them checks that a read does not create it.
    fs::path parts_path() const { return dir.path() / (kHash + ".parts") / "2"; }
    kzo::testing::TempDir dir;
    OpenFileLimiter limiter{8};
};

// Uses a file of ten 16384 byte pieces, so pieces 1 to 8 are the middle and piece 9 is stored
// right behind piece 0.
TEST_F(PartsFileTest, MissingReadsZerosAndTheFirstWriteCreatesFolderAndFile) {
    auto parts = std::make_shared<PartsFile>(parts_path(), limiter, 10 * 16384, 16384);
    // Filled with 'x' so that the zeros below can only come from read_block, not from a buffer
    // left untouched.
    std::string buffer(100, 'x');
    ASSERT_TRUE(parts->read_block(0, buffer));
    EXPECT_EQ(buffer, std::string(100, '\0'));
    EXPECT_FALSE(platform::path_present(parts_path().parent_path()));
    // The tail goes first, which leaves the head unwritten in between. Offset 9 * 16384 + 10
    // becomes 16384 + 10 in the parts file.
    ASSERT_TRUE(parts->write_block(9 * 16384 + 10, std::string_view("tail")));
    ASSERT_TRUE(parts->write_block(5, std::string_view("head")));
    ASSERT_TRUE(parts->close());
    // Only the owner may read or write the file, and only the owner may enter its folder, whatever
    // the process umask would have allowed.
    EXPECT_EQ(fs::status(parts_path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(parts_path().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The stored file ends with the last byte written: 16384 + 10 + 4 = 16384 + 14. It is not
    // extended to two full pieces, and the gaps before "head" and "tail" read as zeros.
    std::string expected(16384 + 14, '\0');
    expected.replace(5, 4, "head");
    expected.replace(16384 + 10, 4, "tail");
    EXPECT_EQ(platform::read_file(parts_path()).value(), expected);
    // A short parts file gives its bytes, then zeros; the middle of the file is never kept.
    std::string tail(8, 'x');
    // Starts at 16394 in a parts file of 16398 bytes, so four bytes are there and four are past
    // its end. This also shows that the object still serves reads after close().
    ASSERT_TRUE(parts->read_block(9 * 16384 + 10, tail));
    EXPECT_EQ(tail, std::string("tail\0\0\0\0", 8));
    auto middle = parts->write_block(5 * 16384, std::string_view("x"));
    ASSERT_FALSE(middle);
    EXPECT_EQ(middle.error().kind, IoErrorKind::InvalidInput);
    // Starts two bytes before the end of the torrent file with three to write. The block is
    // refused as a whole rather than cut to fit.
    EXPECT_FALSE(parts->write_block(10 * 16384 - 2, std::string_view("abc")));
}

// The merge is the reverse of the mapping: the first stored piece returns to offset 0 and the
// second to length - piece, here 147456. The different letters, 'h' and 't', would show the two
// being swapped.
TEST_F(PartsFileTest, MergeFillsAnEmptyChosenFileAndDeletesThePartsFile) {
    constexpr std::uint64_t kPiece = 16384, kLength = 10 * kPiece;
    const std::string data = std::string(kPiece, 'h') + std::string(kPiece, 't');
    fs::create_directories(parts_path().parent_path());
    ASSERT_TRUE(platform::write_text_file(parts_path(), data));
    auto chosen = open_read_write(dir.path() / "chosen", true);
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(merge_parts_file(parts_path(), *chosen, kLength, kPiece));
    EXPECT_FALSE(platform::path_present(parts_path()));
    std::string written = platform::read_file(dir.path() / "chosen").value();
    // The full length is expected although only two pieces were copied; the eight pieces between
    // them must read as zeros, not as stale or shifted bytes.
    ASSERT_EQ(written.size(), kLength);
    EXPECT_EQ(written.substr(0, kPiece), data.substr(0, kPiece));
    EXPECT_EQ(written.substr(kPiece, kLength - 2 * kPiece), std::string(kLength - 2 * kPiece, '\0'));
    EXPECT_EQ(written.substr(kLength - kPiece), data.substr(kPiece));

    // A chosen file that already holds bytes keeps them and only the parts file goes.
    ASSERT_TRUE(platform::write_text_file(parts_path(), data));
    ASSERT_TRUE(platform::write_text_file(dir.path() / "full", "mine"));
    // Four bytes are enough to count as content, even though the file is far shorter than the
    // torrent says. Merging over it would overwrite what the user already has.
    auto full = open_read_write(dir.path() / "full", false);
    ASSERT_TRUE(merge_parts_file(parts_path(), *full, kLength, kPiece));
    EXPECT_FALSE(platform::path_present(parts_path()));
    EXPECT_EQ(platform::read_file(dir.path() / "full").value(), "mine");
    // No parts file: nothing to do.
    EXPECT_TRUE(merge_parts_file(parts_path(), *full, kLength, kPiece));
}

// The app's side: it opens the chosen files itself and hands them over.
class StorageTest : public ::testing::Test {
  protected:
    // Five entries with the padding at index 1, so file letters and indices drift apart after
    // "t/a". The lengths matter to the tests: "t/d" is longer than two pieces and therefore has a
    // middle that a parts file can't keep.
    StorageTest() {
        layout.piece_length = 16384;
        layout.files = {{"t/a", 40000, false},
                        {"t/.pad/100", 100, true},
                        {"t/b", 30000, false},
                        {"t/c", 20000, false},
                        {"t/d", 100000, false}};
        fs::create_directories(dest / "t");
    }
    // The registered callbacks capture this fixture, so their entry has to leave the table before
    // the members they use are destroyed.
    ~StorageTest() override { forget_authorized_torrent(session, kHash); }

  public:
    // Turns a layout index into a path, stepping over the padding: 0 gives a, 2 gives b, 4 gives
    // d. Index 1 would also give a and must not be passed. It is public because the case tables
    // work through a StorageTest&, and a derived test class can't reach protected members that
    // way.
    fs::path path_of(int j) const {
        return dest / "t" / std::string(1, static_cast<char>('a' + (j == 0 ? 0 : j - 1)));
    }
    // Plays the app's answer: every real file is either handed over open or listed as skipped, and
    // padding appears in neither list. An open that fails ends the whole preparation, and the
    // handles gathered so far close with the list.
    platform::IoResult<PreparedFiles> prepare() {
        PreparedFiles lists;
        for (int j : {0, 2, 3, 4}) {
            if (!chosen.contains(j)) {
                lists.skipped.push_back(j);
                continue;
            }
            auto handle = open_read_write(path_of(j), true);
            if (!handle) return std::unexpected(handle.error());
            // handed_path changes the path that is reported, while the handle still belongs to
            // path_of(j). A test can thus make the two disagree.
            lists.files.push_back(
                {j, handed_path.contains(j) ? handed_path[j] : path_of(j), std::move(*handle)});
        }
        lists.unidentified.assign(unidentified.begin(), unidentified.end());
        return lists;
    }
    // The callbacks read the fixture when they are called, not when they are registered, so a test
    // may change chosen or handed_path afterwards and the next open sees it. With with_open false
    // there is no callback for a single file, and a closed one can come back only through prepare.
    void authorize(bool with_open = true) {
        auto torrent = std::make_shared<AuthorizedTorrent>();
        torrent->destination = dest;
        torrent->prepare = std::make_shared<PrepareCallback>([this] { return prepare(); });
        if (with_open)
            torrent->open = std::make_shared<OpenCallback>([this](int j) -> platform::IoResult<PreparedFile> {
                // Counted before the identity check, so a refused request shows up too. A test
                // that finds no count knows that the storage did not even ask.
                ++reopened[j];
                // Like the app's: a file it could not identify is never reopened alone.
                if (unidentified.contains(j))
                    return std::unexpected(platform::IoError::make(IoErrorKind::NotFound, "no identity"));
                auto handle = open_read_write(path_of(j), false);
                if (!handle) return std::unexpected(handle.error());
                return PreparedFile{j, path_of(j), std::move(*handle)};
            });
        register_authorized_torrent(session, kHash, std::move(torrent));
    }

    // Order matters here: session and dest are built from dir, and storage from session and
    // limiter.
    kzo::testing::TempDir dir;
    fs::path session = dir.path() / "session";
    fs::path dest = dir.path() / "dest";
    OpenFileLimiter limiter{16};
    StorageLayout layout;
    // Index 4 is left out, which makes "t/d" the file whose bytes go to a parts file by default.
    std::set<int> chosen{0, 2, 3};
    std::set<int> unidentified;
    std::map<int, fs::path> handed_path;
    std::map<int, int> reopened;
    AuthorizedStorage storage{session, kHash, limiter};
};

TEST_F(StorageTest, WithoutTheAppsFilesNothingOpensAndNothingIsEverDeleted) {
    auto opened = storage.open_files(layout);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, IoErrorKind::PermissionDenied);
    EXPECT_EQ(opened.error().text, kNoFilesGiven);
    // The storage object existed before this registration and its first open had failed. That the
    // next one succeeds shows the table is looked up at each open, not once in the constructor.
    authorize();
    ASSERT_TRUE(storage.open_files(layout));
    // Deleting is refused even for a file the app did hand over, and the check below confirms that
    // the file is still on disk.
    EXPECT_EQ(storage.delete_file(0, path_of(0)).error().kind, IoErrorKind::PermissionDenied);
    EXPECT_EQ(storage.delete_empty_folder(dest / "t").error().kind, IoErrorKind::PermissionDenied);
    EXPECT_TRUE(platform::path_present(path_of(0)));
}

TEST_F(StorageTest, UnchosenBytesGoToThePartsFileAndPaddingHoldsNothing) {
    authorize();
    ASSERT_TRUE(storage.open_files(layout));
    EXPECT_EQ(parts_file_indices(session, kHash), (std::set<int>{4}));
    // Offset 10 lies in the first piece of "t/d", so it keeps its place in the parts file. A write
    // to the unchosen file must not create "t/d" itself.
    ASSERT_TRUE(storage.write_block(4, 10, std::string_view("shared")));
    // Padding accepts a write and drops it; the read below gets zeros instead of "pad".
    ASSERT_TRUE(storage.write_block(1, 0, std::string_view("pad")));
    ASSERT_TRUE(storage.write_block(0, 39990, std::string_view("end of a")));
    std::string pad(100, 'x');
    ASSERT_TRUE(storage.read_block(1, 0, pad));
    EXPECT_EQ(pad, std::string(100, '\0'));
    EXPECT_FALSE(platform::path_present(path_of(4)));
    const fs::path parts = session / (kHash + ".parts") / "4";
    EXPECT_EQ(platform::read_file(parts).value().substr(10), "shared");
    EXPECT_EQ(platform::read_file(path_of(0)).value().substr(39990), "end of a");
    // Index 9 is past the five entries and gives an error, not an out-of-range access.
    EXPECT_EQ(storage.read_block(9, 0, pad).error().kind, IoErrorKind::InvalidInput);

    // Chosen later: the still empty file gets the shared bytes and the parts file goes.
    ASSERT_TRUE(storage.close_all_files());
    // Makes the next open run prepare with "t/d" in its list. That creates the file empty, which
    // is the state in which a merge may fill it.
    chosen.insert(4);
    ASSERT_TRUE(storage.open_files(layout));
    EXPECT_EQ(parts_file_indices(session, kHash), (std::set<int>{}));
    EXPECT_FALSE(platform::path_present(parts));
    std::string merged(6, '\0');
    ASSERT_TRUE(storage.read_block(4, 10, merged));
    EXPECT_EQ(merged, "shared");
}

TEST_F(StorageTest, WriteBlockPairStopsAtTheFirstFailingBuffer) {
    authorize();
    ASSERT_TRUE(storage.open_files(layout));
    // The first buffer covers 16380 to 16383, the end of the kept head; the second starts at
    // 16384, in the middle. The pair is not undone on failure: "abcd" stays and can be read back.
    auto pair = storage.write_block_pair(4, 16380, std::string_view("abcd"), std::string_view("efgh"));
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().kind, IoErrorKind::InvalidInput);  // the middle of a parts entry is not kept
    std::string head(4, '\0');
    ASSERT_TRUE(storage.read_block(4, 16380, head));
    EXPECT_EQ(head, "abcd");
    // On success the value is the bytes of both buffers together, 2 + 2.
    EXPECT_EQ(storage.write_block_pair(0, 0, std::string_view("ab"), std::string_view("cd")).value(), 4u);
}

TEST_F(StorageTest, OpenRefusesWhatTheAppDidNotHandOverAsExpected) {
    struct Case {
        const char* what;
        std::function<void(StorageTest&)> arrange;
        IoErrorKind kind;
    };
    const Case cases[] = {
        {"handed under another path", [](StorageTest& t) { t.handed_path[2] = t.dest / "elsewhere"; },
         IoErrorKind::PermissionDenied},
        {"neither handed nor skipped",
         [](StorageTest& t) {
             // This becomes index 5, which prepare() does not visit, so the storage hears nothing
             // about it. Silence is refused and not taken as skipped.
             t.layout.files.push_back({"t/e", 10, false});
         },
         IoErrorKind::PermissionDenied},
        {"a name climbing out", [](StorageTest& t) { t.layout.files[2].path = "t/../../b"; },
         IoErrorKind::PermissionDenied},
        {"handed files the torrent lacks",
         [](StorageTest& t) {
             // The layout loses index 4 while chosen gains it, so prepare() hands over a file the
             // layout has no entry for.
             t.layout.files.pop_back();
             t.chosen.insert(4);
         },
         IoErrorKind::InvalidInput},
    };
    for (const Case& c : cases) {
        StorageTest& t = *this;
        const auto saved_layout = layout;
        const auto saved_chosen = chosen;
        c.arrange(t);
        authorize();
        auto opened = storage.open_files(layout);
        ASSERT_FALSE(opened) << c.what;
        EXPECT_EQ(opened.error().kind, c.kind) << c.what;
        // A refused open must leave no partial set of entries behind; the following case uses the
        // same storage object.
        EXPECT_EQ(storage.entry_count(), 0u) << c.what;
        layout = saved_layout;
        chosen = saved_chosen;
        handed_path.clear();
    }
    EXPECT_FALSE(platform::path_present(dest / "e"));
}

TEST_F(StorageTest, AFinishedFileIsReadOnly) {
    authorize();
    ASSERT_TRUE(storage.open_files(layout));
    // Written before finish_file, because sealing stops every later change to the entry.
    ASSERT_TRUE(storage.write_block(2, 0, std::string_view("done")));
    ASSERT_TRUE(storage.finish_file(2));
    auto write = storage.write_block(2, 4, std::string_view("more"));
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().text, kFinishedNotWritten);
    // 30000 is the length the layout already gives this file, yet the call is refused: a sealed
    // file takes no length change, not even to its proper size.
    EXPECT_EQ(storage.set_file_length(2, 30000).error().text, kFinishedNotWritten);
    std::string read(4, '\0');
    ASSERT_TRUE(storage.read_block(2, 0, read));
    EXPECT_EQ(read, "done");
    // Closed and given again, it is sealed again.
    ASSERT_TRUE(storage.close_all_files());
    // The read brings the closed file back first, so the write after it meets a reopened entry.
    // The seal thus belongs to the entry and does not vanish with the handle.
    ASSERT_TRUE(storage.read_block(2, 0, read));
    EXPECT_EQ(storage.write_block(2, 4, std::string_view("more")).error().text, kFinishedNotWritten);
}

TEST_F(StorageTest, AFileChangedWhileClosedIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        bool with_open;
        std::function<void(StorageTest&)> change;
        std::string_view text;
    };
    // The first two cases make the same change and differ in how the file returns, through prepare
    // or through the open callback; both ways must give the same reason. In the third the contents
    // are untouched and only the reported path differs.
    const Case cases[] = {
        {"replaced, other size", false,
         [](StorageTest& t) { ASSERT_TRUE(platform::write_text_file(t.path_of(0), "short")); },
         kReplacedWhilePaused},
        {"replaced, reopened by index", true,
         [](StorageTest& t) { ASSERT_TRUE(platform::write_text_file(t.path_of(0), "short")); },
         kReplacedWhilePaused},
        {"given at another path", false,
         [](StorageTest& t) {
             fs::copy_file(t.path_of(0), t.dest / "moved");
             t.handed_path[0] = t.dest / "moved";
         },
         kGivenElsewhere},
    };
    for (const Case& c : cases) {
        handed_path.clear();
        fs::remove_all(dest / "t");
        fs::remove(dest / "moved");
        fs::create_directories(dest / "t");
        // A new storage for each case, so no entry or remembered state from the previous one can
        // decide the result.
        AuthorizedStorage fresh(session, kHash, limiter);
        authorize(c.with_open);
        ASSERT_TRUE(fresh.open_files(layout));
        // Fills all 40000 bytes, so that the five byte replacement has a size that clearly differs
        // from the one the file was closed with.
        ASSERT_TRUE(fresh.write_block(0, 0, std::string(40000, 'a')));
        ASSERT_TRUE(fresh.close_all_files());
        c.change(*this);
        std::string read(10, '\0');
        // The change goes unnoticed until this first access, which has to get the file back and
        // compare it.
        auto result = fresh.read_block(0, 0, read);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().text, c.text) << c.what;
    }
}

TEST_F(StorageTest, AClosedFileWithoutIdentityComesBackThroughANewPreparation) {
    unidentified = {0};
    authorize();
    ASSERT_TRUE(storage.open_files(layout));
    ASSERT_TRUE(storage.write_block(0, 0, std::string_view("kept")));
    ASSERT_TRUE(storage.close_all_files());
    std::string read(4, '\0');
    ASSERT_TRUE(storage.read_block(0, 0, read));
    EXPECT_EQ(read, "kept");
    // The open callback was not asked at all, since it counts before refusing. The data came back
    // through a second run of prepare.
    EXPECT_FALSE(reopened.contains(0));
    ASSERT_TRUE(storage.write_block(2, 0, std::string_view("b too")));
}

// Twelve files share four places. Index 0 has no identity and so can't be closed and reopened
// alone; it keeps its place while the other eleven take turns in the rest.
TEST_F(StorageTest, OverTheLimitClosableFilesCloseAndReopenWithTheirData) {
    OpenFileLimiter small(4);
    layout.files.clear();
    chosen.clear();
    for (int j = 0; j < 12; ++j) {
        layout.files.push_back({"t/" + std::string(1, static_cast<char>('a' + j)), 1000, false});
        chosen.insert(j);
    }
    unidentified = {0};
    // The fixture's paths run a, (pad), b, ...; here every index is a file of its own.
    auto torrent = std::make_shared<AuthorizedTorrent>();
    torrent->destination = dest;
    auto path = [this](int j) { return dest / "t" / std::string(1, static_cast<char>('a' + j)); };
    torrent->prepare = std::make_shared<PrepareCallback>([&]() -> platform::IoResult<PreparedFiles> {
        PreparedFiles lists;
        for (int j = 0; j < 12; ++j)
            lists.files.push_back({j, path(j), open_read_write(path(j), true).value()});
        lists.unidentified = {0};
        return lists;
    });
    torrent->open = std::make_shared<OpenCallback>([&](int j) -> platform::IoResult<PreparedFile> {
        ++reopened[j];
        return PreparedFile{j, path(j), open_read_write(path(j), false).value()};
    });
    register_authorized_torrent(session, kHash, torrent);
    AuthorizedStorage many(session, kHash, small);
    ASSERT_TRUE(many.open_files(layout));
    EXPECT_LE(small.open_count(), 4u);
    // Round 0 writes offset 0 and round 1 offset 1. Going through all twelve each time forces
    // files out between their two writes, so the two equal letters at the end prove that a
    // reopened file kept its first byte.
    for (int round = 0; round < 2; ++round)
        for (int j = 0; j < 12; ++j)
            ASSERT_TRUE(many.write_block(static_cast<std::size_t>(j), static_cast<std::uint64_t>(round),
                                         std::string(1, static_cast<char>('A' + j))));
    EXPECT_LE(small.open_count(), 4u);
    ASSERT_TRUE(many.close_all_files());
    EXPECT_EQ(small.open_count(), 0u);
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(platform::read_file(path(j)).value(), std::string(2, static_cast<char>('A' + j))) << j;
    // At most four files are open at once, so at least eight of the twelve have to return through
    // the callback.
    EXPECT_GT(reopened.size(), 4u);
    EXPECT_FALSE(reopened.contains(0));  // a file without an identity is never closed early
}

TEST_F(StorageTest, ForgettingTheSessionStorageDropsItsEntriesAndSideFilesOnly) {
    const std::string other = "fedcba9876543210fedcba9876543210fedcba98";
    authorize();
    // An empty registration is enough: this torrent is never opened and serves to show what
    // forgetting its neighbour leaves alone.
    register_authorized_torrent(session, other, std::make_shared<AuthorizedTorrent>());
    set_parts_file_indices(session, other, {1});
    ASSERT_TRUE(storage.open_files(layout));
    ASSERT_TRUE(storage.write_block(4, 10, std::string_view("shared")));
    ASSERT_TRUE(storage.close_all_files());
    // Checked before forgetting, as its absence afterwards would prove nothing if the file had
    // never been there.
    ASSERT_TRUE(platform::path_present(session / (kHash + ".parts") / "4"));
    ASSERT_TRUE(platform::write_text_file(piece_map_path(session, kHash), "\xc0"));
    ASSERT_TRUE(platform::write_text_file(piece_map_path(session, other), "\x80"));
    fs::create_directories(session / (other + ".parts"));

    log::Capture logs;
    std::string upper = kHash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    forget_session_storage(session, upper);  // keys are lower case whatever the caller gives
    EXPECT_EQ(find_authorized_torrent(session, kHash), nullptr);
    EXPECT_TRUE(parts_file_indices(session, kHash).empty());
    EXPECT_FALSE(platform::path_present(session / (kHash + ".parts")));
    EXPECT_FALSE(platform::path_present(piece_map_path(session, kHash)));
    EXPECT_TRUE(platform::path_present(path_of(0)));  // the download's own files stay
    EXPECT_EQ(logs.text(), "");
    // The storage asks the table again on its next open: nothing is handed over any more.
    const auto reopened_files = storage.open_files(layout);
    ASSERT_FALSE(reopened_files);
    EXPECT_EQ(reopened_files.error().text, kNoFilesGiven);

    // Another torrent of the same session folder keeps everything.
    EXPECT_NE(find_authorized_torrent(session, other), nullptr);
    EXPECT_EQ(parts_file_indices(session, other), (std::set<int>{1}));
    EXPECT_TRUE(platform::path_present(session / (other + ".parts")));
    EXPECT_EQ(platform::read_file(piece_map_path(session, other)).value_or(""), "\x80");

    // Forgetting again, or a torrent never seen, is no error and logs nothing.
    forget_session_storage(session, kHash);
    // Same hash but another session folder. The lookup below still finds the entry, so the folder
    // is part of the key.
    forget_session_storage(dir.path() / "elsewhere", other);
    EXPECT_EQ(logs.text(), "");
    EXPECT_NE(find_authorized_torrent(session, other), nullptr);
    // The fixture's destructor forgets kHash alone, so this second entry has to be removed here.
    forget_session_storage(session, other);
    EXPECT_EQ(find_authorized_torrent(session, other), nullptr);
}

TEST_F(StorageTest, ASideFileThatStaysIsLoggedAndTheRestStillGoes) {
    struct Case {
        std::string hash;
        bool stuck_map;  // a piece map that is a folder with something in it
        std::string log;
    };
    const Case cases[] = {
        {kHash, true, "torrent " + kHash + ": its piece map stayed: Directory not empty\n"},
        // Not 40 hexadecimal digits: there is no parts folder to remove, the piece map still goes.
        {"not-a-hash", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        register_authorized_torrent(session, c.hash, std::make_shared<AuthorizedTorrent>());
        const fs::path map = piece_map_path(session, c.hash);
        // The folder is built by hand because parts_folder_path gives no path for the second hash.
        fs::create_directories(session / (c.hash + ".parts"));
        ASSERT_TRUE(platform::write_text_file(session / (c.hash + ".parts") / "2", "kept bytes"));
        if (c.stuck_map) {
            // A folder with a file inside can't be removed like a plain file, which makes the
            // deletion fail in a repeatable way.
            fs::create_directories(map);
            ASSERT_TRUE(platform::write_text_file(map / "inside", "x"));
        } else {
            ASSERT_TRUE(platform::write_text_file(map, "\xff"));
        }
        log::Capture logs;
        forget_session_storage(session, c.hash);
        EXPECT_EQ(logs.text(), c.log);
        EXPECT_EQ(find_authorized_torrent(session, c.hash), nullptr);
        EXPECT_EQ(platform::path_present(map), c.stuck_map);
        // Reads as: the folder remains exactly when the hash names no parts folder. For kHash it
        // goes although the piece map was stuck; for "not-a-hash" it stays untouched, and without
        // a log line.
        EXPECT_EQ(platform::path_present(session / (c.hash + ".parts")), !parts_folder_path(session, c.hash));
    }
}

}  // namespace
}  // namespace kzo::torrent
