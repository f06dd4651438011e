/*
 * Checks the preview pane from its parts up to the whole window: picture decoding, the choice
 * between a cached thumbnail and the file itself, the background disk look, name wrapping, type
 * names and row layout. The helpers at the top build PNG and JPEG bytes at run time, so a test can
 * damage or mislabel them at known offsets. The pane tests share one order: load the items, turn
 * preview_pane on, select, settle, and then read what the accessibility tree says. Disk answers
 * come from a worker thread in real time, so tests that wait for them poll with eventually, while
 * the window's fake clock is advanced by hand.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <fstream>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/preview/detail_rows.hpp"
#include "app/window/main/preview/mime_names.hpp"
#include "app/window/main/preview/preview_host.hpp"
#include "app/window/main/preview/preview_lookups.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/part/checksum.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/images/image.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/golden.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;
using main_testing::download;
using main_testing::MainHarness;

// The empty braces become the end-of-stream iterator, so the bytes are read raw to the end. A file
// that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the folders first because a stream does not make them. Opening truncates, so a second
// write to the same path replaces the first, and the temporary stream closes at the end of the
// statement, before a caller reads the file back.
void write_file(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table: it starts from all
// ones, shifts right, and is complemented at the end.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const auto b : bytes) {
        c ^= b;
        // The subtraction makes a mask from the lowest bit: 1 gives 0u - 1 = 0xFFFFFFFF, so the
        // polynomial is mixed in, and 0 gives 0, so the step is a plain shift.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG of one colour with tEXt chunks after its header, as thumbnailers write them.
std::vector<std::uint8_t> png_with_texts(const kzo::testing::TempDir& dir, int w, int h,
                                         std::vector<std::pair<std::string, std::string>> texts) {
    const auto file = dir.path() / "plain.png";
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in
    // a function that returns one.
    EXPECT_TRUE(write_png(file, Image(w, h, Rgba8{200, 10, 10, 255})).has_value());
    std::vector<std::uint8_t> png = read_file(file);
    std::vector<std::uint8_t> chunks;
    for (const auto& [key, value] : texts) {
        // The chunk type leads the body so that one buffer serves both for the output and for the
        // checksum. A zero byte then separates key and value, as tEXt requires.
        std::vector<std::uint8_t> body{'t', 'E', 'X', 't'};
        body.insert(body.end(), key.begin(), key.end());
        body.push_back(0);
        body.insert(body.end(), value.begin(), value.end());
        // The length field counts the data without the four type bytes. For the key Thumb::MTime
        // and the value 1700000000 the body is 4 + 12 + 1 + 10 = 27 bytes, so the field says 23.
        const auto len = static_cast<std::uint32_t>(body.size() - 4);
        // PNG numbers are stored high byte first: 23 goes out as 0, 0, 0, 23.
        for (int s = 24; s >= 0; s -= 8) chunks.push_back(static_cast<std::uint8_t>(len >> s));
        chunks.insert(chunks.end(), body.begin(), body.end());
        // The checksum covers type and data but not the length, which is why the length was never
        // put into body.
        const std::uint32_t crc = crc32(body);
        for (int s = 24; s >= 0; s -= 8) chunks.push_back(static_cast<std::uint8_t>(crc >> s));
    }
    // 33 is 8 bytes of signature plus the IHDR chunk: 4 of length, 4 of type, 13 of data and 4 of
    // checksum. With no texts nothing is inserted and the plain file comes back.
    png.insert(png.begin() + 33, chunks.begin(), chunks.end());  // after the signature and IHDR
    return png;
}

// Compresses a picture whose samples are all 120 through libjpeg into memory. The standard error
// handler ends the process on a fatal error, so there is no failure result to look for.
std::vector<std::uint8_t> jpeg_bytes(int w, int h) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error handler has to be in place before the compressor is created, since creating it can
    // already report an error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A null buffer with size 0 makes libjpeg allocate the memory itself and enlarge it as needed;
    // the caller then owns it.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, so that field must be set before this call.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3, 120);
    // The library advances next_scanline with each row it takes, so the same row buffer is handed
    // over h times and the loop then ends.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The pointer and size are final only after jpeg_finish_compress, and the bytes must be copied
    // before the buffer is released.
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    // Destroying the compressor does not release the memory destination's buffer, so it is freed
    // here.
    std::free(out);
    return bytes;
}

// Hashes the characters alone, without a terminating zero. The thumbnail test names its cache file
// by this digest of the URI text, so one extra byte would give a name that is not looked up.
std::string md5_hex(std::string_view text) {
    engine::Hasher h(model::HashAlgo::Md5);
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return engine::to_hex(h.finish());
}

// Each format is first decoded undamaged, so a refusal further down can be put down to the damage
// and not to the helper that made the picture.
TEST(PreviewPictures, ThePngAndJpegReadersRefuseWhatIsTruncatedOrLies) {
    kzo::testing::TempDir dir;
    const auto png = png_with_texts(dir, 20, 10, {});
    ASSERT_TRUE(decode_picture(png));
    EXPECT_EQ(decode_picture(png)->width, 20);
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    EXPECT_FALSE(decode_picture(truncated));
    std::vector<std::uint8_t> huge = png;  // the header claims 5000 x 5000
    // Bytes 16 to 19 of a PNG hold the width and 20 to 23 the height, high byte first. 0x13 and
    // 0x88 give 19 * 256 + 136 = 5000.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x13, huge[19] = 0x88;
    huge[20] = 0, huge[21] = 0, huge[22] = 0x13, huge[23] = 0x88;
    EXPECT_FALSE(decode_picture(huge));

    const auto jpeg = jpeg_bytes(32, 16);
    ASSERT_TRUE(decode_picture(jpeg));
    EXPECT_EQ(decode_picture(jpeg)->height, 16);
    // Forty bytes end within the header tables, before any picture data.
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + 40);
    EXPECT_FALSE(decode_picture(cut));
    std::vector<std::uint8_t> lying = jpeg;
    // The bound i + 8 keeps the furthest byte written below inside the vector.
    for (std::size_t i = 0; i + 8 < lying.size(); ++i) {
        // After the two marker bytes come two of length and one of precision, so the height sits
        // at i + 5 and i + 6 and the width at i + 7 and i + 8.
        if (lying[i] == 0xFF && lying[i + 1] == 0xC0) {  // the frame header: height, then width
            lying[i + 5] = 0x13, lying[i + 6] = 0x88, lying[i + 7] = 0x13, lying[i + 8] = 0x88;
            break;
        }
    }
    EXPECT_FALSE(decode_picture(lying));
    const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(decode_picture(text));
}

// A cached thumbnail is taken only when both the URI and the modification time written inside it
// match the file. The two pictures differ in size, so the width of the result tells which one was
// used.
TEST(PreviewPictures, TheThumbnailCacheCountsOnlyForThisVeryFile) {
    kzo::testing::TempDir dir;
    const auto file = dir.path() / "photo 1.jpg";
    const auto own = jpeg_bytes(300, 200);
    write_file(file, own);
    const std::int64_t mtime = 1700000000;
    const std::string uri = file_uri(file);
    // The blank must be escaped as %20 because the cache name is the digest of this exact text;
    // another spelling would point to another thumbnail.
    EXPECT_EQ(uri, "file://" + dir.path().string() + "/photo%201.jpg");
    const auto cache = dir.path() / "thumbnails";
    const auto thumb = cache / "large" / (md5_hex(uri) + ".png");
    struct Case {
        const char* what;
        std::string uri, mtime;
        int expected_width;  // 64: the thumbnail's own; 128: the file's, fitted into 128
    };
    const std::vector<Case> cases{
        {"made of this file", uri, std::to_string(mtime), 64},
        {"made before the file changed", uri, "1600000000", 128},
        {"made of another file", "file:///elsewhere.jpg", std::to_string(mtime), 128},
    };
    // The thumbnail lies at the path for this file in each round, so the third case shows that a
    // matching name is not enough when the URI inside is another's. Only the texts change from
    // round to round.
    for (const auto& c : cases) {
        write_file(thumb, png_with_texts(dir, 64, 40, {{"Thumb::URI", c.uri}, {"Thumb::MTime", c.mtime}}));
        const auto picture = make_picture(file, mtime, 128, cache);
        ASSERT_TRUE(picture) << c.what;
        // A refused thumbnail means the 300 x 200 file is scaled down until its longer side is
        // 128; an accepted one keeps its own 64, not enlarged to the 128 asked for.
        EXPECT_EQ(picture->width, c.expected_width) << c.what;
    }
    // No cache and a file that is no picture: nothing.
    write_file(dir.path() / "notes.txt", std::vector<std::uint8_t>{'x'});
    EXPECT_FALSE(make_picture(dir.path() / "notes.txt", mtime, 128, dir.path() / "none"));
}

// Calls the look directly first, which gives a finished answer, and then through disk_look_for,
// which answers Looking until its worker has one.
TEST(PreviewLookups, TheDiskLookAnswersOnItsThreadAndAFailedStartIsTriedAgain) {
    kzo::testing::TempDir dir;
    const auto file = dir.path() / "there.bin";
    write_file(file, std::vector<std::uint8_t>(10, 1));
    EXPECT_EQ(look_at_disk(file).presence, Presence::StillThere);
    EXPECT_EQ(look_at_disk(file).size, 10u);
    // A missing file in a folder that exists and a file whose folder is missing are separate
    // answers, so the pane can tell a deleted file from a place it cannot reach.
    EXPECT_EQ(look_at_disk(dir.path() / "gone.bin").presence, Presence::MovedOrDeleted);
    EXPECT_EQ(look_at_disk(dir.path() / "no-folder" / "gone.bin").presence, Presence::FolderUnreachable);

    testing::Harness h;
    fail_preview_worker_starts(true);
    EXPECT_EQ(disk_look_for(h.ctx(), file.string()).presence, Presence::Looking);
    // The switch is set through a free function and not through the harness, so it has to be
    // turned off here before the worker can start.
    fail_preview_worker_starts(false);
    // The next ask starts the worker: "Looking..." does not stick.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] { return disk_look_for(h.ctx(), file.string()).presence == Presence::StillThere; }));
}

TEST(PreviewNames, LongNamesKeepTheirEndAndExtension) {
    testing::Harness h;
    Context& ctx = h.ctx();
    const FontId font = ui_font();
    // A name that fits the width comes back as one unchanged line.
    EXPECT_EQ(wrap_file_name(ctx, font, "short.zip", 200), (std::vector<std::string>{"short.zip"}));
    const std::string name =
        "A very long name of a download (with a part in brackets) that goes on and on.tar.gz";
    // At a width of 90 this name does not fit on three lines, so the last one begins with dots and
    // carries the end of the name: what is lost lies in the middle.
    const auto lines = wrap_file_name(ctx, font, name, 90);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("...")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(".gz")) << lines[2];
    // Measured with the font the wrapping was given; the dots count towards the width too.
    for (const auto& l : lines) EXPECT_LE(text_width(ctx, font, l), 90) << l;
}

// The lookup takes two steps: globs2 turns the extension into a type, and the XML file of that
// type holds the readable name. A miss in either step gives no name.
TEST(PreviewNames, FileTypeNamesComeFromTheMimeDatabase) {
    kzo::testing::TempDir dir;
    const auto globs = dir.path() / "globs2";
    std::ofstream(globs) << "# comment\n50:application/pdf:*.pdf\n50:text/x-weird:*.wrd\n";
    std::filesystem::create_directories(dir.path() / "application");
    std::ofstream(dir.path() / "application" / "pdf.xml")
        << "<?xml version=\"1.0\"?>\n<mime-type type=\"application/pdf\">\n"
           "  <comment>PDF document &amp; more</comment>\n  <comment xml:lang=\"de\">PDF-Dokument</comment>\n"
           "</mime-type>\n";
    // One call covers three rules: the extension matches whatever its case, the comment without a
    // language is chosen over the German one, and the entity for the ampersand is decoded.
    EXPECT_EQ(mime_type_name_in(dir.path(), "Paper.PDF"), "PDF document & more");
    EXPECT_EQ(mime_type_name_in(dir.path(), "x.wrd"), std::nullopt);  // no file for the type
    EXPECT_EQ(mime_type_name_in(dir.path(), "x.unknown"), std::nullopt);
    EXPECT_EQ(mime_type_name_in(dir.path(), "noext"), std::nullopt);
}

// A name is searched for in the exact language first, then in the language without its region,
// then in the comment that has no language.
TEST(PreviewNames, FileTypeNamesAreInTheInterfaceLanguage) {
    kzo::testing::TempDir dir;
    std::ofstream(dir.path() / "globs2") << "50:text/plain:*.txt\n50:text/x-other:*.oth\n";
    std::filesystem::create_directories(dir.path() / "text");
    // The Arabic comment stands before the untagged one, so taking the first comment in the file
    // would give the wrong default.
    std::ofstream(dir.path() / "text" / "plain.xml")
        << "<?xml version=\"1.0\"?>\n<mime-type type=\"text/plain\">\n"
           "  <comment xml:lang=\"ar\">مستند نصي</comment>\n  <comment>plain text document</comment>\n"
           "  <comment xml:lang=\"de\">Einfaches Textdokument</comment>\n"
           "  <comment xml:lang=\"pt\">documento em texto simples</comment>\n"
           "  <comment xml:lang=\"pt_BR\">Documento de Texto</comment>\n"
           "  <comment xml:lang=\"zh_CN\">纯文本文档</comment>\n"
           "  <comment xml:lang=\"zh_TW\">純文字文件</comment>\n"
           "  <comment xml:lang=\"sr@latin\">običan tekst</comment>\n</mime-type>\n";
    // A type with no comment in the language: the plain one.
    std::ofstream(dir.path() / "text" / "x-other.xml")
        << "<mime-type type=\"text/x-other\"><comment xml:lang=\"fr\">autre</comment>"
           "<comment>other &amp; more</comment></mime-type>";
    // Traced: de_AT has no comment of its own and falls back to de; pt-br matches pt_BR despite
    // the case and the hyphen; zh-hans finds zh_CN; ja finds nothing and gets the untagged text.
    // The first letter is raised, so autre becomes Autre.
    const struct {
        const char* language;
        const char* file;
        const char* name;
    } cases[] = {
        {"en", "a.txt", "Plain text document"},
        {"de", "a.txt", "Einfaches Textdokument"},
        {"de_AT", "a.txt", "Einfaches Textdokument"},
        {"pt-br", "a.txt", "Documento de Texto"},
        {"pt", "a.txt", "Documento em texto simples"},
        {"pt-PT", "a.txt", "Documento em texto simples"},
        {"zh-hans", "a.txt", "纯文本文档"},
        {"ar", "a.txt", "مستند نصي"},
        {"ja", "a.txt", "Plain text document"},
        {"de", "b.oth", "Other & more"},
        {"fr", "b.oth", "Autre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(mime_type_name_in(dir.path(), c.file, c.language), std::optional<std::string>(c.name));
    }
}

// The value column starts at the first two arguments plus 10: 60 + 0 + 10 = 70 and 0 + 5 + 10 =
// 15. What is left of the width decides: 120 - 70 = 50 and 150 - 50 = 100 are too little, 400 - 70
// = 330 is enough.
TEST(PreviewRows, SideBySideOnlyWithRoomForTheValues) {
    EXPECT_FALSE(decide_row_layout_for_width(60, 0, 120).side_by_side);
    const RowLayout wide = decide_row_layout_for_width(60, 0, 400);
    EXPECT_TRUE(wide.side_by_side);
    EXPECT_EQ(wide.value_x, 70);
    EXPECT_FALSE(decide_row_layout_for_width(40, 0, 150).side_by_side);
    EXPECT_EQ(decide_row_layout_for_width(0, 5, 300).value_x, 15);
}

// Draws the pane for one selection at one scale and compares both the accessibility tree and the
// drawn shapes with recorded texts. A change to every_state or to the fields filled in here
// changes those recordings.
void check_view(std::string_view name, std::vector<std::uint64_t> selected, float ppp) {
    MainHarness m({.native_ppp = ppp, .root_size = {1000, 600}});
    std::vector<model::Item> items = main_testing::every_state();
    items[3].finished = "Mar 08 10:00:00 2025";
    items[3].page = "https://example.test/page";
    // The folder does not exist, so the disk look has a steady answer to record.
    items[3].dest = "/nonexistent-kzo-folder/song.mp3";
    m.with_items(items);
    m.core.change_settings([](model::Settings& s) { s.preview_pane = true; });
    m.select(std::move(selected));
    m.settle();
    // The worker may still be looking after the first settle, so passes are run until no row says
    // so. If that never happens, the comparison below fails and shows the row.
    kzo::testing::eventually([&] {
        m.run();
        return m.h.access_dump().find("Looking...") == std::string::npos;
    });
    m.settle();
    // Just two scales have a suffix: anything other than 1 is filed under 1.25, so a further scale
    // needs its own name here.
    const std::string base =
        std::string("main/preview_") + std::string(name) + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(m.h.access_dump(), base + "_access.txt");
    testing::expect_golden_text(m.h.shape_dump(), base + ".txt");
}

// The File row of a shown download follows its file with no input and no pass: the disk worker looks again
// every 2 s on its own, wakes the window only when the answer changed, and stops once nothing shows it.
TEST(PreviewPane, AFileThatGoesShowsWithoutInputAndAnUnchangedOneWakesNothing) {
    using namespace std::chrono_literals;
    kzo::testing::TempDir dir;
    const auto file = dir.path() / "kept.bin";
    write_file(file, std::vector<std::uint8_t>(100, 7));
    MainHarness m;
    std::vector<model::Item> items{download(1, "kept.bin", S::Complete, 100, 100),
                                   download(2, "other.bin", S::Queued)};
    // Points the item at the real file; the second download is there to be selected later, when
    // the first must no longer be watched.
    items[0].dest = file;
    m.with_items(items);
    m.core.change_settings([](model::Settings& s) { s.preview_pane = true; });
    m.select({1});
    ASSERT_TRUE(kzo::testing::eventually([&] {
        m.settle();
        return m.h.access_dump().find("Still there") != std::string::npos;
    }));
    // The first window of a process has fonts and icons of its own still coming in.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        m.settle();
        // The pause gives late arrivals time to ask for a pass, so an empty deadline after it
        // means the window has come to rest.
        std::this_thread::sleep_for(300ms);
        return !m.h.ctx().next_deadline().has_value();
    }));
    // Idle: no pass however long the fake clock runs, and a look that finds the same asks for none.
    const int passes = m.h.passes_run();
    m.h.advance(30s);
    EXPECT_EQ(m.h.passes_run(), passes);
    // The counter shows that a look really took place in the meantime; without it, an unchanged
    // pass count could just mean that the worker had not run yet.
    const std::uint64_t looks = disk_looks_made();
    ASSERT_TRUE(kzo::testing::eventually([&] { return disk_looks_made() >= looks + 1; }, 5s));
    EXPECT_FALSE(m.h.ctx().next_deadline().has_value());
    EXPECT_EQ(m.h.passes_run(), passes);

    std::filesystem::remove(file);
    const auto gone_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(kzo::testing::eventually([&] { return m.h.ctx().next_deadline().has_value(); }, 5s));
    // With a look every 2 s, the removal is noticed within one interval; the third second is slack
    // for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - gone_at, 3s);
    // The deadline is only a request for a pass. The row's text changes once the passes have run.
    EXPECT_GT(m.h.run_until_idle(m.ui()), 0);
    EXPECT_NE(m.h.access_dump().find("Moved or deleted"), std::string::npos) << m.h.access_dump();

    // Another download shown: its file no longer is, and nothing looks at it again.
    m.select({2});
    m.run();
    // Lets a look that is already under way finish, so it is not counted after the reading below.
    std::this_thread::sleep_for(100ms);
    const std::uint64_t after = disk_looks_made();
    // Longer than the 2 s interval, so a look still scheduled for the old file would raise the
    // count.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(disk_looks_made(), after);
}

// The Web page row shows where the download came from, the referring page when it has nothing better, and
// only when that differs from the Address; a video's Address is the file it fetches.
TEST(PreviewPane, TheWebPageIsWhereTheDownloadCameFrom) {
    // An empty page means that no Web page row may appear. The cases give the order of choice: the
    // item's page wins over the referer, and a referer equal to the address is dropped.
    const struct Case {
        const char* what;
        model::Item item;
        std::string address;
        std::optional<std::string> page;
    } cases[] = {
        {"a referring page only",
         [] {
             model::Item i = download(1, "pic.png", S::Stopped);
             i.referer = "https://example.test/gallery.html";
             return i;
         }(),
         "https://example.test/pic.png", "https://example.test/gallery.html"},
        {"its page",
         [] {
             model::Item i = download(1, "pic.png", S::Stopped);
             i.page = "https://example.test/from.html";
             i.referer = "https://example.test/other.html";
             return i;
         }(),
         "https://example.test/pic.png", "https://example.test/from.html"},
        {"a page that is the address",
         [] {
             model::Item i = download(1, "pic.png", S::Stopped);
             i.referer = i.url;
             return i;
         }(),
         "https://example.test/pic.png", std::nullopt},
        {"a video",
         [] {
             model::Item i = download(1, "clip.mp4", S::Stopped);
             i.url = "https://video.example.test/watch?v=1";
             i.video = model::VideoSpec{};
             i.file_url = "https://cdn.example.test/clip.mp4";
             return i;
         }(),
         "https://cdn.example.test/clip.mp4", "https://video.example.test/watch?v=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so no row or selection is left over from the one before.
        MainHarness m;
        m.with_items({c.item});
        m.core.change_settings([](model::Settings& s) { s.preview_pane = true; });
        m.select({1});
        m.settle();
        const AccessNode* address = m.h.ctx().access().query(Context::root(), "label:Address: " + c.address);
        EXPECT_NE(address, nullptr) << m.h.access_dump();
        const std::string dump = m.h.access_dump();
        if (c.page) {
            EXPECT_NE(m.h.ctx().access().query(Context::root(), "label:Web page: " + *c.page), nullptr)
                << dump;
        } else {
            // Searches for the label alone, so the row is caught whatever value it shows.
            EXPECT_EQ(dump.find("Web page:"), std::string::npos) << dump;
        }
    }
}

// A right click on a copyable value of the pane opens its Copy menu, and Copy puts the whole value on the
// clipboard, also when the value is drawn cut.
TEST(PreviewPane, CopyableValuesHaveACopyMenuForTheWholeValue) {
    MainHarness m;
    model::Item item = download(
        1, "a rather long file name that needs more than one line to be shown whole.bin", S::Stopped);
    // Address, folder and page are made far longer than the pane is wide, so comparing the
    // clipboard with the full text shows that Copy does not take the shortened drawing.
    item.url = "https://example.test/" + std::string(200, 'u') + "/file.bin";
    item.dest = "/tmp/kzo-downloads/" + std::string(120, 'f') + "/file.bin";
    item.page = "https://example.test/" + std::string(150, 'p') + ".html";
    m.with_items({item});
    m.core.change_settings([](model::Settings& s) { s.preview_pane = true; });
    m.select({1});
    m.settle();
    const struct Case {
        std::string node;  // the readable node over the value
        std::string value;
        Id widget;
    } cases[] = {
        {"label:Save To: " + item.dest.parent_path().string(), item.dest.parent_path().string(),
         Id::of("copyable", "preview-copy", "folder")},
        {"label:Address: " + item.url, item.url, Id::of("copyable", "preview-copy", "address")},
        {"label:Web page: " + *item.page, *item.page, Id::of("copyable", "preview-copy", "page")},
        {"label:" + item.file_name, item.file_name, Id::of("preview-name")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A known text is put there first, so a Copy that does nothing cannot pass on what an
        // earlier round left.
        m.h.platform().set_clipboard("before");
        const AccessNode* row = m.h.ctx().access().query(Context::root(), c.node);
        ASSERT_NE(row, nullptr) << m.h.access_dump();
        // On the last line of the value, near the row's right end: on the drawn text of a cut value.
        m.h.move({row->bounds.max.x - 30, row->bounds.max.y - 7})
            .press(Button::Secondary)
            .release(Button::Secondary);
        m.settle();
        // The menu's window id is built from the id of the widget clicked, so finding this window
        // open also shows that the click reached the intended value.
        const ViewportId menu = menu::menu_window_id("copy-" + c.widget.short_form(), 0);
        ASSERT_TRUE(menu::menu_testing::window_open(m.h, menu)) << m.h.open_windows().size();
        EXPECT_NE(m.h.access_dump(menu).find("Copy"), std::string::npos) << m.h.access_dump(menu);
        // The position is relative to the menu's own window and falls on its Copy entry.
        m.h.click({30, 14}, menu);
        m.settle();
        EXPECT_EQ(m.h.platform().clipboard(), c.value);
        EXPECT_FALSE(menu::menu_testing::window_open(m.h, menu));
    }
}

// Screen readers hear the label without the blanks around it, whatever the translation put there.
TEST(PreviewRows, TheReadRowTrimsItsLabelAtBothEnds) {
    testing::Harness h;
    const RowLayout layout = decide_row_layout_for_width(40, 0, 400);
    h.run([&](Ui& ui) {
        (void)show_detail_row(ui, layout, 0, " \tSize:\n ", "10 KB", RowKind::Plain, "size");
    });
    // Found by id and not by label, so a wrongly trimmed label shows up as a text difference
    // instead of a missing node.
    const AccessNode* node = h.ctx().access().find(Context::root(), Id::of("preview-field", "size"));
    ASSERT_NE(node, nullptr);
    // Label and value are joined by one blank: the tabs, line break and blanks around Size: are
    // gone, the colon stays.
    EXPECT_EQ(node->label, "Size: 10 KB");
}

// The single selection is compared at both scales, the other two views at scale 1.
TEST(PreviewPane, TheThreeViews) {
    check_view("one", {4}, 1);
    check_view("one", {4}, 1.25f);
    check_view("several", {1, 3, 4}, 1);
    check_view("downloading", {2}, 1);
}

}  // namespace
}  // namespace kzo::window
