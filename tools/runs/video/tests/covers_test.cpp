/*
 * Checks the cover code in two layers. The plain tests compare picture kinds, host names, the
 * encoded picture block, ffmpeg metadata text and failure wording with fixed expectations. The
 * Covers fixture makes real sound files and pictures with ffmpeg, serves the pictures from a local
 * HTTP server and runs embed_cover on them. Those tests judge the outcome by the lines logged in
 * RunState, the bytes of the sound file and the cover ffprobe finds. They are skipped where ffmpeg
 * or ffprobe is not installed.
 */
#include "tools/runs/video/covers.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/failure/failure_texts.hpp"
#include "json/reader.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/scratch.hpp"
#include "tools/runs/tests/media_fixtures.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using test::make_media;
using test::with;
using namespace std::string_literals;

// Binary mode keeps the bytes exact for before-and-after comparisons. A file that cannot be opened
// reads as empty instead of raising an error.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the whole log in order, so comparing it with a one-element list also fails on an extra
// notice.
std::vector<std::string> notices(const RunState& state) {
    std::vector<std::string> texts;
    for (const RunLogLine& l : state.copy().log) texts.push_back(l.text);
    return texts;
}

// Reads a big-endian number, the byte order of the picture block: 00 00 01 00 gives 256. The cast
// to an unsigned byte keeps 0xFF from being sign-extended over the higher bits. The caller must
// make sure that four bytes follow at.
std::uint32_t be32_at(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

using kzo::testing::reply;

TEST(PictureKind, FromTheFirstBytes) {
    struct Case {
        std::string bytes;
        PictureKind kind;
    };
    // Several rows pair a signature with the same one cut a byte short, to pin the least length
    // needed. RIFF alone is not enough: WEBP must stand at byte 8, so a WAVE file is unknown. The
    // RIFF rows need the s suffix because their size field holds NUL bytes, where a plain literal
    // would end.
    const Case cases[] = {
        {"\xFF\xD8\xFF", PictureKind::Jpeg},
        {"\xFF\xD8", PictureKind::Unknown},
        {std::string("\x89PNG\r\n\x1A\n", 8), PictureKind::Png},
        {std::string("\x89PNG\r\n\x1A", 7), PictureKind::Unknown},
        {"RIFF\x10\0\0\0WEBPVP8 "s, PictureKind::Other},
        {"RIFF\x10\0\0\0WEBP"s, PictureKind::Other},
        {"RIFF\x10\0\0\0WEB"s, PictureKind::Unknown},
        {"RIFF\x10\0\0\0WAVEfmt "s, PictureKind::Unknown},
        {"GIF8", PictureKind::Other},
        {"GIF89a...", PictureKind::Other},
        {"BM", PictureKind::Other},
        {"B", PictureKind::Unknown},
        {"", PictureKind::Unknown},
        {"<html>", PictureKind::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(picture_kind(c.bytes), c.kind) << c.bytes;
}

// User details, port and path are dropped and the host is lower-cased. The brackets of an IPv6
// host stay, and a bare host name without a scheme gives an empty string.
TEST(HostOf, OnlyTheHostOfAnAbsoluteAddress) {
    EXPECT_EQ(host_of("https://User:pw@Img.Example.COM:8443/a/b.jpg?x=1"), "img.example.com");
    EXPECT_EQ(host_of("http://[::1]:99/p"), "[::1]");
    EXPECT_EQ(host_of("img.example.com"), "");
    EXPECT_EQ(host_of(""), "");
    EXPECT_EQ(host_of("/relative/path.jpg"), "");
}

// Blanks around the ending are ignored as well, and "mp33" shows that the whole ending has to
// match, not just its start.
TEST(TakesCover, FourEndingsInAnyCase) {
    for (const char* yes : {"mp3", "MP3", " m4a ", "Flac", "opus"}) EXPECT_TRUE(takes_cover(yes)) << yes;
    for (const char* no : {"webm", "mp4", "ogg", "", "mp33"}) EXPECT_FALSE(takes_cover(no)) << no;
}

TEST(CoverPictureBlock, FieldsInOrderWithTheSizeFound) {
    // A baseline JPEG: SOI, an APP0 segment, then SOF0 with height 24 and width 32.
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8) +
                       std::string("\xFF\xFF\xC0\x00\x11\x08\x00\x18\x00\x20\x03", 11) +
                       std::string(20, '\0');
    // The second 0xFF before the SOF0 marker is a fill byte, which JPEG allows, so the search for
    // the size has to step over it.
    std::string block = *platform::base64_decode(cover_picture_block(jpeg, false));
    // Type 3 is the front cover in FLAC's picture format. The later offsets follow from the 10
    // bytes of "image/jpeg": the text runs from 8 to 17, the empty description's length is at 18,
    // width at 22, height at 26, depth at 30, colour count at 34, data length at 38 and the
    // picture at 42.
    EXPECT_EQ(be32_at(block, 0), 3u);
    EXPECT_EQ(be32_at(block, 4), 10u);
    EXPECT_EQ(block.substr(8, 10), "image/jpeg");
    EXPECT_EQ(be32_at(block, 18), 0u);
    EXPECT_EQ(be32_at(block, 22), 32u);
    EXPECT_EQ(be32_at(block, 26), 24u);
    EXPECT_EQ(be32_at(block, 30), 24u);
    EXPECT_EQ(be32_at(block, 34), 0u);
    EXPECT_EQ(be32_at(block, 38), jpeg.size());
    EXPECT_EQ(block.substr(42), jpeg);

    // Width and height follow directly after the IHDR name as big-endian numbers: 00 00 01 00 is
    // 256 and 00 00 00 40 is 64.
    std::string png =
        std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + std::string("\0\0\x01\x00\0\0\0\x40", 8);
    block = *platform::base64_decode(cover_picture_block(png, true));
    // "image/png" is one byte shorter than "image/jpeg", so each field after it moves down by one
    // and the width is at 21 instead of 22.
    EXPECT_EQ(block.substr(8, 9), "image/png");
    EXPECT_EQ(be32_at(block, 21), 256u);
    EXPECT_EQ(be32_at(block, 25), 64u);
    // Too short or without IHDR: no size.
    block = *platform::base64_decode(cover_picture_block(std::string("\x89PNG\r\n\x1A\n12345678", 16), true));
    EXPECT_EQ(be32_at(block, 21), 0u);
    EXPECT_EQ(be32_at(block, 25), 0u);
    // A JPEG start with no size segment behind it still gives a complete block, only with zero as
    // its size.
    block = *platform::base64_decode(cover_picture_block("\xFF\xD8\xFF\x01", false));
    EXPECT_EQ(be32_at(block, 22), 0u);
}

TEST(CoverMetadataFile, EscapesWhatFfmpegReadsAsSyntax) {
    // The characters =, ;, # and backslash and the line break each get a backslash in front. This
    // matters for real blocks, since base64 text may end in =. The last line break is bare because
    // it ends the entry.
    EXPECT_EQ(cover_metadata_file("ab=c;d#e\\f\ng"),
              ";FFMETADATA1\nMETADATA_BLOCK_PICTURE=ab\\=c\\;d\\#e\\\\f\\\ng\n");
}

// Two calls in one process must differ, and the process id in the name keeps processes running
// side by side apart.
TEST(CoverScratchPath, NumberedInThePrivateFolder) {
    fs::path a = cover_scratch_path("jpg"), b = cover_scratch_path("txt");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), scratch_dir().value());
    EXPECT_TRUE(a.filename().string().starts_with("kzo-cover-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(b.extension(), ".txt");
}

// The picture stream ffprobe finds in a file as its cover: its codec, or empty.
std::string cover_codec(const fs::path& file) {
    platform::ProcessSpec spec;
    spec.program = "/usr/bin/ffprobe";
    // The "file:" prefix makes ffprobe take the rest as a plain path, so a colon in a name is not
    // read as the end of a protocol.
    spec.args = {"-v",
                 "error",
                 "-show_entries",
                 "stream=codec_name,codec_type:stream_disposition=attached_pic",
                 "-of",
                 "json",
                 "file:" + file.string()};
    auto ran = platform::run_process(spec);
    // A failed probe gets a word of its own, so it cannot be mistaken for a file without a cover.
    if (!ran || !ran->succeeded()) return "unreadable";
    auto value = json::parse(ran->out);
    if (!value) return "unreadable";
    for (const json::Value& s : *value->find("streams")->if_array()) {
        const json::Value* d = s.find("disposition");
        const json::Value* attached = d ? d->find("attached_pic") : nullptr;
        // Only a stream marked as an attached picture counts; an ordinary video stream is not a
        // cover.
        if (attached && attached->if_u64() && *attached->if_u64() == 1)
            return *s.find("codec_name")->if_string();
    }
    return "";
}

TEST(CoverFailure, EachKindInTheNoticesWords) {
    using K = CoverFailure::Kind;
    const engine::DownloadFailure lost =
        engine::DownloadFailure::io(platform::IoError::make(platform::IoErrorKind::TimedOut, "timed out"));
    // Taken from the engine's own function, so a change in its wording does not break this test.
    // The system error messages are likewise read from missing instead of being written out.
    const std::string lost_words = engine::failure_log_text(lost);
    const auto missing = std::make_error_code(std::errc::no_such_file_or_directory);
    struct Case {
        CoverFailure failure;
        std::string words;
    };
    // Each row sets just the fields its kind needs and leaves the others at their defaults. A
    // Status failure gets the standard phrase added to its number, so 404 becomes "404 Not Found".
    const Case cases[] = {
        {{.kind = K::CannotHold, .name = "webm"},
         "a .webm file can't hold one (MP3, M4A, Opus and FLAC can)"},
        {{.kind = K::NoFfmpeg}, "putting the video's picture into the file needs ffmpeg"},
        {{.kind = K::NoConnection}, "there is no connection to bring the picture in"},
        {{.kind = K::NoPicture}, "the site gives no picture of the video"},
        {{.kind = K::NoAddress, .name = "x:/p"}, "x:/p is no web address"},
        {{.kind = K::Connection, .network = lost}, lost_words},
        {{.kind = K::Request, .name = "img.test", .network = lost}, "img.test: " + lost_words},
        {{.kind = K::Status, .name = "img.test", .status = 404}, "img.test answered 404 Not Found"},
        {{.kind = K::TooLarge, .name = "img.test"}, "the picture at img.test is too large"},
        {{.kind = K::NotAPicture, .name = "img.test"}, "img.test sent no picture"},
        {{.kind = K::TooSlow, .name = "img.test"}, "img.test took too long"},
        {{.kind = K::NotFetched}, "the picture could not be fetched"},
        {{.kind = K::Scratch, .io = platform::IoError::make(platform::IoErrorKind::StorageFull, "disk full")},
         "disk full"},
        {{.kind = K::Unopened}, "the file could not be opened"},
        {{.kind = K::Unread}, "the file could not be read"},
        {{.kind = K::SoundSize, .code = missing}, missing.message()},
        {{.kind = K::Helper, .helper = ProcError{ProcErrorKind::Timeout, "ffmpeg", {}}},
         "ffmpeg took too long and was stopped"},
        {{.kind = K::NoJpeg}, "ffmpeg couldn't make the site's picture a JPEG"},
        {{.kind = K::NoFile}, "ffmpeg made no file"},
        {{.kind = K::Short, .made = 10, .sound = 20}, "ffmpeg's file is 10 bytes, the sound 20"},
        {{.kind = K::NotReplaced, .name = "song", .code = missing},
         "song couldn't take its place (" + missing.message() + ")"},
    };
    for (const Case& c : cases) EXPECT_EQ(cover_failure_text(c.failure), c.words);
}

class Covers : public ::testing::Test {
  protected:
    void SetUp() override {
        ffmpeg_ = test::system_program("ffmpeg");
        if (!ffmpeg_ || !test::system_program("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        auto started = testing::HttpTestServer::start();
        // A fatal failure or a skip in SetUp keeps the test body from running, so the bodies may
        // use server_, setup_ and ffmpeg_ without checking them.
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
        setup_.emplace(
            StreamFetchSetup{runtime_, engine::DownloadOptions{}, std::make_shared<StreamControl>()});
    }
    // Makes one 32 by 24 red frame in the wanted codec and returns its bytes. If ffmpeg fails, the
    // expectation records it and the test goes on with whatever could be read.
    std::string picture(const char* ending, std::vector<std::string> codec) {
        fs::path path = dir_.path() / (std::string("picture.") + ending);
        EXPECT_TRUE(
            make_media(path, with({"-f", "lavfi", "-i", "color=c=red:size=32x24", "-frames:v", "1"}, codec)));
        return read_all(path);
    }
    fs::path sound(const std::string& name, std::vector<std::string> codec) {
        fs::path path = dir_.path() / name;
        EXPECT_TRUE(make_media(path, with(test::sound_source(1), codec)));
        return path;
    }
    std::optional<fs::path> ffmpeg_;
    testing::TempDir dir_{"covers"};
    platform::Runtime runtime_{"kzo-covers", 1};
    std::unique_ptr<testing::HttpTestServer> server_;
    // Members are destroyed in reverse order, so setup_, which is built from runtime_, goes before
    // it.
    std::optional<StreamFetchSetup> setup_;
};

TEST_F(Covers, EverySoundKindTakesEveryPictureKind) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> sounds = {
        {"mp3", {"-c:a", "libmp3lame"}},
        {"m4a", {"-c:a", "aac"}},
        {"flac", {"-c:a", "flac"}},
        {"opus", {"-c:a", "libopus"}}};
    // Each entry holds the picture's ending, the codec expected in the finished file and the
    // encoder arguments. JPEG and PNG keep their codec, while WebP and GIF are expected as mjpeg.
    const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> pictures = {
        {"jpg", "mjpeg", {"-c:v", "mjpeg"}},
        {"png", "png", {"-c:v", "png"}},
        {"webp", "mjpeg", {"-c:v", "libwebp"}},
        {"gif", "mjpeg", {"-c:v", "gif"}}};
    for (const auto& [ending, picture_ending, codec] : pictures)
        server_->route("/thumb." + ending, reply(picture(ending.c_str(), codec)));
    int n = 0;
    for (const auto& [sound_ending, sound_codec] : sounds) {
        const fs::path made = sound("made." + sound_ending, sound_codec);
        for (const auto& [ending, cover, codec] : pictures) {
            // Every other ending in capitals: MP3 is mp3.
            std::string shown = sound_ending;
            if (++n % 2 == 0)
                for (char& c : shown) c = static_cast<char>(std::toupper(c));
            // The leading dash and the blank check that a name is neither read as an option nor
            // split. The counter keeps the 16 names apart: the second is "-song 2.MP3". With four
            // pictures for each sound, every sound ending is tried in both small letters and
            // capitals.
            const std::string name = "-song " + std::to_string(n) + "." + shown;
            const fs::path file = dir_.path() / name;
            // The sound is encoded once for each kind and copied for each picture, so each run
            // starts from a file without a cover.
            fs::copy_file(made, file);
            const std::uint64_t before = fs::file_size(file);
            RunState state;
            embed_cover(file, {server_->url("/thumb." + ending)}, ffmpeg_, &*setup_, state);
            EXPECT_EQ(notices(state), std::vector<std::string>{"The video's thumbnail is the file's cover"})
                << name;
            EXPECT_GT(fs::file_size(file), before) << name;
            EXPECT_EQ(cover_codec(file), cover) << name << " with " << ending;
        }
    }
    // Nothing is left beside the files or in the scratch folder.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().string().find(".temp."), std::string::npos) << entry.path();
    for (const auto& entry : fs::directory_iterator(*scratch_dir()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("kzo-cover-")) << entry.path();
}

TEST_F(Covers, RefusalsBeforeAnythingIsFetched) {
    fs::path webm = sound("clip.webm", {"-c:a", "libopus"});
    fs::path mp3 = sound("song.mp3", {"-c:a", "libmp3lame"});
    server_->route("/t.jpg", reply(picture("jpg", {"-c:v", "mjpeg"})));
    const std::vector<std::string> source = {server_->url("/t.jpg")};
    struct Case {
        fs::path file;
        std::vector<std::string> sources;
        bool ffmpeg;
        bool setup;
        std::string notice;
    };
    // Each row takes away one thing and leaves the rest in order: a container that can hold a
    // cover, ffmpeg, the connection, and the picture's address. The notice must therefore name
    // that one.
    const Case cases[] = {
        {webm, source, true, true,
         "Saved without a cover: a .webm file can't hold one (MP3, M4A, Opus and FLAC can)"},
        {mp3, source, false, true,
         "Saved without a cover: putting the video's picture into the file needs ffmpeg"},
        {mp3, source, true, false, "Saved without a cover: there is no connection to bring the picture in"},
        {mp3, {}, true, true, "Saved without a cover: the site gives no picture of the video"},
    };
    for (const Case& c : cases) {
        const std::string before = read_all(c.file);
        RunState state;
        embed_cover(c.file, c.sources, c.ffmpeg ? ffmpeg_ : std::nullopt, c.setup ? &*setup_ : nullptr,
                    state);
        EXPECT_EQ(notices(state), std::vector<std::string>{c.notice});
        EXPECT_EQ(read_all(c.file), before) << "the file is left unchanged";
    }
    // No request at all shows that the refusals came before the download, not after it.
    EXPECT_EQ(server_->hits("/t.jpg"), 0u);
}

TEST_F(Covers, FailingSourcesThenAGoodOneAndOnlyThree) {
    server_->route("/good.jpg", reply(picture("jpg", {"-c:v", "mjpeg"})));
    server_->route("/page", reply("<html>no picture</html>"));
    // One byte over the limit is the smallest body that must be refused for its size.
    server_->route("/huge", reply(std::string(kMostCoverBytes + 1, '\xFF')));
    fs::path mp3 = sound("song.mp3", {"-c:a", "libmp3lame"});
    RunState state;
    // The first address has no route and answers 404. The second then succeeds, and the log must
    // not mention the first failure.
    embed_cover(mp3, {server_->url("/missing.jpg"), server_->url("/good.jpg")}, ffmpeg_, &*setup_, state);
    EXPECT_EQ(notices(state), std::vector<std::string>{"The video's thumbnail is the file's cover"});
    EXPECT_EQ(cover_codec(mp3), "mjpeg");

    fs::path m4a = sound("song.m4a", {"-c:a", "aac"});
    const std::string before = read_all(m4a);
    struct Case {
        std::vector<std::string> sources;
        std::string reason;
    };
    // The notice gives the reason of the last source tried. In the first row "xhttp" is no web
    // address, but the 404 after it is what gets reported. In the last row /page is the third
    // source, so /good.jpg in fourth place must not be reached, or the file would get a cover.
    const Case cases[] = {
        {{server_->url("/good.jpg").insert(0, "x"), server_->url("/missing.jpg")},
         "127.0.0.1 answered 404 Not Found"},
        {{server_->url("/page")}, "127.0.0.1 sent no picture"},
        {{server_->url("/huge")}, "the picture at 127.0.0.1 is too large"},
        {{server_->url("/a"), server_->url("/b"), server_->url("/page"), server_->url("/good.jpg"),
          server_->url("/c")},
         "127.0.0.1 sent no picture"},
    };
    for (const Case& c : cases) {
        RunState failed;
        embed_cover(m4a, c.sources, ffmpeg_, &*setup_, failed);
        EXPECT_EQ(notices(failed), std::vector<std::string>{"Saved without a cover: " + c.reason});
        EXPECT_EQ(read_all(m4a), before);
    }
    // Counted on /c because /good.jpg was already fetched by the first part of this test.
    EXPECT_EQ(server_->hits("/c"), 0u) << "only the first three sources are tried";
}

TEST_F(Covers, ASoundFileFfmpegCannotReadStaysAsItIs) {
    server_->route("/t.png", reply(picture("png", {"-c:v", "png"})));
    const fs::path fake = dir_.path() / "not-sound.flac";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // embed_cover opens the file.
    std::ofstream(fake) << "plain text, no sound";
    RunState state;
    embed_cover(fake, {server_->url("/t.png")}, ffmpeg_, &*setup_, state);
    ASSERT_EQ(state.copy().log.size(), 1u);
    // Only the start is compared, because what follows is ffmpeg's own message and differs between
    // its versions.
    EXPECT_TRUE(state.copy().log[0].text.starts_with("Saved without a cover: ffmpeg failed: "))
        << state.copy().log[0].text;
    EXPECT_EQ(read_all(fake), "plain text, no sound");
    // The new file is made beside the old one with ".temp" before the ending, and a failed run
    // must not leave it behind.
    EXPECT_FALSE(fs::exists(dir_.path() / "not-sound.temp.flac"));
}

}  // namespace
}  // namespace kzo::tools
