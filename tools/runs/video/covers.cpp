/*
 * Puts a video's picture into a saved sound file as its cover, with ffmpeg doing the writing.
 * `embed_cover` first checks whether the job can be done at all, then `put_cover` fetches a
 * picture, turns it into JPEG if it is neither JPEG nor PNG, and has ffmpeg write a new file
 * beside the sound. That new file replaces the sound by a rename only after ffmpeg has succeeded
 * and the size check has passed, so an earlier failure leaves the sound file as it was. Failures
 * travel upwards as `CoverFailure` values and end as one log line in the run's state. The work
 * blocks the calling thread, both for the fetch and for ffmpeg.
 */
#include "tools/runs/video/covers.hpp"

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <fstream>
#include <thread>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/task/one_off_client.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/secrets/seal.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/captured_run.hpp"
#include "tools/helpers/scratch.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kTwoMiB = 2097152;
// Applies to each source separately, so three slow sources can hold the run for about 90 seconds.
constexpr std::chrono::seconds kFetchLimit{30};

// Reads a big-endian number, so the bytes 01 90 give 400. Going through `uint8_t` keeps bytes from
// 0x80 up from being sign-extended into the result. A read past the end gives 0 rather than an
// error.
std::uint32_t be16(std::string_view b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 8) |
           static_cast<std::uint8_t>(b[at + 1]);
}

std::uint32_t be32(std::string_view b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// Appends the highest byte first, whatever the machine's own byte order: 24 becomes 00 00 00 18.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Returns width and height by walking the JPEG's segments until one that starts a frame, or 0 by 0
// if the walk fails. The walk begins at 2 because the first two bytes are the start-of-image
// marker, which has no length.
std::pair<std::uint32_t, std::uint32_t> jpeg_size(std::string_view b) {
    if (b.size() < 12) return {0, 0};
    std::size_t at = 2;
    while (at < b.size()) {
        // The frame case below reads as far as `at + 8`, so a shorter remainder cannot hold a
        // size.
        if (b.size() - at < 10) return {0, 0};
        auto byte = static_cast<std::uint8_t>(b[at]);
        if (byte != 0xFF) return {0, 0};
        auto marker = static_cast<std::uint8_t>(b[at + 1]);
        // A marker may be preceded by extra 0xFF fill bytes; moving on by one lets the last of
        // them serve as the marker's prefix.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // C4, C8 and CC lie within this range but do not start a frame. In a frame segment the
        // height at offset 5 comes before the width at offset 7, hence the swapped order here.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {be16(b, at + 7), be16(b, at + 5)};
        std::uint32_t length = be16(b, at + 2);
        // The stored length counts its own two bytes but not the marker's two, so a length of 16
        // moves the walk on by 18. Values of 0 and 1 cannot occur in a valid segment.
        if (length <= 1) return {0, 0};
        at += 2 + length;
    }
    return {0, 0};
}

// IHDR must be the first chunk: 8 signature bytes and a 4-byte chunk length put its name at 12,
// the width at 16 and the height at 20. Data that ends before byte 24 still gives its width, with
// a height of 0.
std::pair<std::uint32_t, std::uint32_t> png_size(std::string_view b) {
    if (b.size() < 20 || b.substr(12, 4) != "IHDR") return {0, 0};
    return {be32(b, 16), b.size() < 24 ? 0 : be32(b, 20)};
}

using Fetched = std::expected<std::string, CoverFailure>;
using K = CoverFailure::Kind;

std::unexpected<CoverFailure> fail(K kind, std::string name = {}) {
    return std::unexpected(CoverFailure{.kind = kind, .name = std::move(name)});
}

// One source: GET, a 2xx status, at most 8 MiB, and bytes that are a picture.
asio::awaitable<Fetched> fetch_one(std::string source, engine::DownloadOptions options) {
    auto url = net::Url::parse(source);
    // There is no host to name when the address does not parse, so the failure carries the whole
    // source text.
    if (!url) co_return fail(K::NoAddress, source);
    const std::string host = host_of(source);
    auto client = engine::one_off_client(co_await asio::this_coro::executor, options);
    if (!client)
        co_return std::unexpected(CoverFailure{.kind = K::Connection, .network = std::move(client.error())});
    auto request = (*client)->request_for(*url);
    if (!request)
        co_return std::unexpected(
            CoverFailure{.kind = K::Request, .name = host, .network = std::move(request.error())});
    request->headers.emplace_back("User-Agent", options.effective_user_agent());
    auto opening = (*client)->open(std::move(*request));
    auto opened = co_await std::move(opening);
    if (!opened)
        co_return std::unexpected(
            CoverFailure{.kind = K::Request, .name = host, .network = std::move(opened.error())});
    const std::uint16_t status = (*opened)->answer().status;
    // A redirect status that reaches this point counts as a failure too.
    if (status < 200 || status > 299)
        co_return std::unexpected(CoverFailure{.kind = K::Status, .name = host, .status = status});
    std::string body;
    while (true) {
        auto reading = (*opened)->read();
        auto piece = co_await std::move(reading);
        if (!piece)
            co_return std::unexpected(
                CoverFailure{.kind = K::Connection, .network = std::move(piece.error())});
        // An empty piece marks the end of the body.
        if (piece->empty()) break;
        // Checked before appending, so `body` never grows past the limit; a picture of exactly
        // `kMostCoverBytes` is accepted.
        if (body.size() + piece->size() > kMostCoverBytes) co_return fail(K::TooLarge, host);
        body += *piece;
    }
    // The leading bytes decide, not the type the server declares, so an error page sent with
    // status 200 is turned down here.
    if (picture_kind(body) == PictureKind::Unknown) co_return fail(K::NotAPicture, host);
    co_return body;
}

// Races the fetch against a timer; `||` cancels whichever is still running once the other
// finishes. A fetch that fails early still finishes with a value, so its own reason is returned
// without waiting for the timer.
asio::awaitable<Fetched> fetch_limited(std::string source, engine::DownloadOptions options) {
    using namespace asio::experimental::awaitable_operators;
    // Taken now because `source` is moved into the fetch below, while the time-out message still
    // needs the host.
    const std::string host = host_of(source);
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto raced = co_await (
        asio::co_spawn(strand, fetch_one(std::move(source), std::move(options)), asio::use_awaitable) ||
        platform::sleep_for(kFetchLimit));
    // Index 1 is the second operand, the timer.
    if (raced.index() == 1) co_return fail(K::TooSlow, host);
    co_return std::get<0>(std::move(raced));
}

// Scratch files made for one cover go when it is done, whatever the outcome.
struct ScratchFiles {
    // Holds paths that may not exist yet or any more; removing a missing file is not an error, and
    // the error code overload keeps the destructor from throwing.
    std::vector<fs::path> paths;
    ~ScratchFiles() {
        for (const fs::path& p : paths) {
            std::error_code ec;
            fs::remove(p, ec);
        }
    }
    std::expected<fs::path, CoverFailure> write(std::string_view ending, std::string_view bytes) {
        fs::path path = cover_scratch_path(ending);
        // Recorded before the write, so a file left half written by a failure is removed as well.
        paths.push_back(path);
        auto written = write_new_private_file(path.parent_path(), path.filename().string(), bytes);
        if (!written)
            return std::unexpected(CoverFailure{.kind = K::Scratch, .io = std::move(written.error())});
        return path;
    }
    // Only reserves a path for another program to write to; nothing is created here, but the file
    // is cleaned up like the others.
    fs::path name(std::string_view ending) {
        paths.push_back(cover_scratch_path(ending));
        return paths.back();
    }
};

std::expected<std::string, CoverFailure> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(K::Unopened);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(K::Unread);
    return bytes;
}

HelperCommand ffmpeg_command(const fs::path& ffmpeg, std::vector<std::string> args) {
    HelperCommand command = helper_command(ffmpeg);
    command.args = std::move(args);
    return command;
}

// Converts any picture ffmpeg can read into a JPEG, by way of two scratch files. `-frames:v 1`
// keeps the first frame only, so an animated GIF becomes a still picture.
std::expected<std::string, CoverFailure> as_jpeg(const fs::path& ffmpeg, const std::string& picture,
                                                 ScratchFiles& scratch) {
    auto img = scratch.write("img", picture);
    if (!img) return std::unexpected(img.error());
    const fs::path jpg = scratch.name("jpg");
    auto ran =
        run_captured(ffmpeg_command(ffmpeg, {"-nostdin", "-y", "-i", file_arg(*img), "-frames:v", "1", "-q:v",
                                             "2", "-c:v", "mjpeg", "-f", "image2", file_arg(jpg)}),
                     "ffmpeg", 60s);
    if (!ran) return std::unexpected(CoverFailure{.kind = K::Helper, .helper = std::move(ran.error())});
    auto bytes = read_file(jpg);
    if (!bytes) return std::unexpected(bytes.error());
    // A successful run is not enough: the bytes themselves must begin like a JPEG, which also
    // catches an empty file.
    if (picture_kind(*bytes) != PictureKind::Jpeg) return fail(K::NoJpeg);
    return bytes;
}

// Retries because a rename can fail for a short time, for instance on Windows while another
// program holds the target open. Every error is retried alike, so a lasting one blocks the thread
// for about 10 seconds before it is reported. At least one attempt is made, and the last error is
// the one returned.
std::expected<void, CoverFailure> replace_with_retry(const fs::path& from, const fs::path& to) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (true) {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (!ec) return {};
        if (std::chrono::steady_clock::now() >= until)
            return std::unexpected(
                CoverFailure{.kind = K::NotReplaced, .name = to.stem().string(), .code = ec});
        std::this_thread::sleep_for(100ms);
    }
}

// Why the file cannot get a cover before anything is fetched; none when it can.
std::optional<CoverFailure> cover_refusal(std::string_view ending, const std::vector<std::string>& sources,
                                          const std::optional<fs::path>& ffmpeg,
                                          const StreamFetchSetup* setup) {
    // The order of these checks decides which reason is logged when several apply. `embed_cover`
    // relies on the `ffmpeg` and `setup` checks, since it dereferences both once no reason comes
    // back.
    if (!takes_cover(ending)) return CoverFailure{.kind = K::CannotHold, .name = std::string(ending)};
    if (!ffmpeg) return CoverFailure{.kind = K::NoFfmpeg};
    if (!setup) return CoverFailure{.kind = K::NoConnection};
    if (sources.empty()) return CoverFailure{.kind = K::NoPicture};
    return std::nullopt;
}

// The ffmpeg arguments that put the picture into the sound file, written to `output`.
std::expected<std::vector<std::string>, CoverFailure> cover_args(const fs::path& sound,
                                                                 std::string_view ending,
                                                                 const std::string& picture, bool is_png,
                                                                 ScratchFiles& scratch,
                                                                 const fs::path& output) {
    // The sound is input 0; each branch adds its own input 1, and the `-map` numbers below depend
    // on that order.
    std::vector<std::string> args = {"-nostdin", "-y", "-i", file_arg(sound)};
    // Opus carries its cover as a text tag holding an encoded picture block, so input 1 is a
    // metadata file here and not an image.
    if (ending == "opus") {
        auto txt = scratch.write("txt", cover_metadata_file(cover_picture_block(picture, is_png)));
        if (!txt) return std::unexpected(txt.error());
        for (std::string a : {std::string("-f"), std::string("ffmetadata"), std::string("-i"), file_arg(*txt),
                              std::string("-map"), std::string("0:a"), std::string("-map_metadata"),
                              std::string("1"), std::string("-c"), std::string("copy")})
            args.push_back(std::move(a));
    } else {
        auto file = scratch.write(is_png ? "png" : "jpg", picture);
        if (!file) return std::unexpected(file.error());
        // The picture goes in as a video stream marked as attached. Mapping only `0:a` from the
        // sound leaves out any picture it already had, and `-c copy` avoids encoding the audio
        // again. For MP3, ffmpeg reads the picture's type from the `comment` text, so that wording
        // matters.
        for (std::string a : {std::string("-i"), file_arg(*file), std::string("-map"), std::string("0:a"),
                              std::string("-map"), std::string("1:0"), std::string("-c"), std::string("copy"),
                              std::string("-disposition:v:0"), std::string("attached_pic"),
                              std::string("-metadata:s:v:0"), std::string("title=Album cover"),
                              std::string("-metadata:s:v:0"), std::string("comment=Cover (front)")})
            args.push_back(std::move(a));
        // Asks for ID3v2.3 tags in place of ffmpeg's default, 2.4.
        if (ending == "mp3") {
            args.emplace_back("-id3v2_version");
            args.emplace_back("3");
        }
    }
    // Must stay last: ffmpeg applies the options before an output name to that output.
    args.push_back(file_arg(output));
    return args;
}

// Runs ffmpeg and puts its file in the sound file's place; the reason when that did not happen.
std::expected<void, CoverFailure> write_with_cover(const fs::path& ffmpeg, const fs::path& sound,
                                                   std::uint64_t sound_size, std::vector<std::string> args,
                                                   const fs::path& output) {
    // The time grows with the sound: 60 seconds plus one for each full 2 MiB, so a 100 MiB file
    // gets 110.
    auto ran = run_captured(ffmpeg_command(ffmpeg, std::move(args)), "ffmpeg",
                            std::chrono::seconds(60 + sound_size / kTwoMiB));
    std::error_code ec;
    if (!ran) return std::unexpected(CoverFailure{.kind = K::Helper, .helper = std::move(ran.error())});
    if (!fs::is_regular_file(output, ec)) return fail(K::NoFile);
    const std::uint64_t made = fs::file_size(output, ec);
    // The new file should hold the same audio plus a picture, so one smaller than the sound is
    // refused as cut short. If its size cannot be read, 0 is reported.
    if (ec || made < sound_size)
        return std::unexpected(CoverFailure{.kind = K::Short, .made = ec ? 0 : made, .sound = sound_size});
    return replace_with_retry(output, sound);
}

std::expected<void, CoverFailure> put_cover(const fs::path& sound, std::string_view ending,
                                            const std::vector<std::string>& sources, const fs::path& ffmpeg,
                                            const StreamFetchSetup& setup) {
    // Fetching comes first, so a run without a usable picture creates no files.
    auto picture = fetch_cover_picture(sources, setup);
    if (!picture) return std::unexpected(picture.error());
    std::error_code ec;
    const std::uint64_t sound_size = fs::file_size(sound, ec);
    if (ec) return std::unexpected(CoverFailure{.kind = K::SoundSize, .code = ec});
    // Has to live until ffmpeg has finished, because its destructor deletes the files named in
    // `args`.
    ScratchFiles scratch;
    PictureKind kind = picture_kind(*picture);
    // WebP, GIF and BMP pictures are converted; JPEG and PNG go in unchanged.
    if (kind != PictureKind::Jpeg && kind != PictureKind::Png) {
        auto jpeg = as_jpeg(ffmpeg, *picture, scratch);
        if (!jpeg) return std::unexpected(jpeg.error());
        *picture = std::move(*jpeg);
        // Must follow the conversion, because `kind` decides the file ending and MIME type used
        // for the picture.
        kind = PictureKind::Jpeg;
    }
    // Sits in the sound's own folder so that the final rename stays on one file system: `Song.MP3`
    // gives `Song.temp.mp3`. The real ending comes last because ffmpeg picks the output format
    // from it.
    const fs::path output = sound.parent_path() / fmt::format("{}.temp.{}", sound.stem().string(), ending);
    auto args = cover_args(sound, ending, *picture, kind == PictureKind::Png, scratch, output);
    if (!args) return std::unexpected(args.error());
    auto written = write_with_cover(ffmpeg, sound, sound_size, std::move(*args), output);
    // The output is not one of the `ScratchFiles`, so it is removed by hand. The result of the
    // removal is ignored, and the first failure stays the one reported.
    if (!written) fs::remove(output, ec);
    return written;
}

}  // namespace

// Sorts bytes by their opening signature. `Other` means a known picture format that needs
// converting first, while `Unknown` makes `fetch_one` reject the download.
PictureKind picture_kind(std::string_view b) {
    if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return PictureKind::Jpeg;
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return PictureKind::Png;
    // RIFF is a container that WAV files use too, so the format name at byte 8 must match; the
    // four bytes between are a length.
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return PictureKind::Other;
    if (b.size() >= 4 && b.substr(0, 4) == "GIF8") return PictureKind::Other;
    if (b.size() >= 2 && b.substr(0, 2) == "BM") return PictureKind::Other;
    return PictureKind::Unknown;
}

// Gives an empty string when the address does not parse.
std::string host_of(std::string_view address) {
    auto url = net::Url::parse(address);
    if (!url) return {};
    return url->host();
}

// Expects the ending without its dot, so `MP3` passes but `.mp3` does not.
bool takes_cover(std::string_view ending) {
    std::string e = platform::to_ascii_lower(platform::trim_ascii_whitespace(ending));
    return e == "mp3" || e == "m4a" || e == "flac" || e == "opus";
}

// Takes the ending without its dot, and falls back to the system's temporary folder when there is
// no scratch folder.
fs::path cover_scratch_path(std::string_view ending) {
    fs::path folder = scratch_dir().value_or(fs::temp_directory_path());
    return folder / numbered_scratch_name("kzo-cover", "." + std::string(ending));
}

// Builds a FLAC picture block as base64 text. Its numbers are 32-bit and big-endian, and the field
// order is fixed. A 100-byte JPEG makes 142 bytes before encoding: eight numbers, the 10
// characters of `image/jpeg` and the picture.
std::string cover_picture_block(std::string_view picture, bool is_png) {
    const std::string_view mime = is_png ? "image/png" : "image/jpeg";
    // A size that cannot be read becomes 0 by 0, and the block is still made.
    auto [width, height] = is_png ? png_size(picture) : jpeg_size(picture);
    std::string block;
    // Type 3 stands for the front cover.
    put32(block, 3);
    put32(block, static_cast<std::uint32_t>(mime.size()));
    block += mime;
    // The description's length; at 0, no description text follows.
    put32(block, 0);
    put32(block, width);
    put32(block, height);
    // The colour depth is always given as 24 bits, whatever the picture really uses.
    put32(block, 24);
    // The number of palette colours, where 0 means the picture has no palette.
    put32(block, 0);
    put32(block, static_cast<std::uint32_t>(picture.size()));
    block += picture;
    return platform::base64_encode(block);
}

std::string cover_metadata_file(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        // These characters have a meaning in ffmpeg's metadata format and need a backslash. Base64
        // padding makes this matter here: `QUI=` is written as `QUI\=`.
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') escaped += '\\';
        escaped += c;
    }
    return fmt::format(";FFMETADATA1\n{}={}\n", "METADATA_BLOCK_PICTURE", escaped);
}

// Each kind reads only the fields that were filled in where that failure was made, so a new kind
// needs both its fields and its text kept in step.
std::string cover_failure_text(const CoverFailure& f) {
    const auto network = [&] { return f.network ? engine::failure_log_text(*f.network) : std::string(); };
    switch (f.kind) {
        case CoverFailure::Kind::CannotHold:
            return fmt::format("a .{} file can't hold one (MP3, M4A, Opus and FLAC can)", f.name);
        case CoverFailure::Kind::NoFfmpeg:
            return "putting the video's picture into the file needs ffmpeg";
        case CoverFailure::Kind::NoConnection:
            return "there is no connection to bring the picture in";
        case CoverFailure::Kind::NoPicture:
            return "the site gives no picture of the video";
        case CoverFailure::Kind::NoAddress:
            return f.name + " is no web address";
        case CoverFailure::Kind::Connection:
            return network();
        case CoverFailure::Kind::Request:
            return f.name + ": " + network();
        case CoverFailure::Kind::Status:
            return f.name + " answered " + net::status_text(f.status);
        case CoverFailure::Kind::TooLarge:
            return "the picture at " + f.name + " is too large";
        case CoverFailure::Kind::NotAPicture:
            return f.name + " sent no picture";
        case CoverFailure::Kind::TooSlow:
            return f.name + " took too long";
        case CoverFailure::Kind::NotFetched:
            return "the picture could not be fetched";
        case CoverFailure::Kind::Scratch:
            return f.io ? f.io->text : std::string();
        case CoverFailure::Kind::Unopened:
            return "the file could not be opened";
        case CoverFailure::Kind::Unread:
            return "the file could not be read";
        case CoverFailure::Kind::SoundSize:
            return f.code.message();
        case CoverFailure::Kind::Helper:
            return f.helper ? fmt_proc_error(*f.helper) : std::string();
        case CoverFailure::Kind::NoJpeg:
            return "ffmpeg couldn't make the site's picture a JPEG";
        case CoverFailure::Kind::NoFile:
            return "ffmpeg made no file";
        case CoverFailure::Kind::Short:
            return fmt::format("ffmpeg's file is {} bytes, the sound {}", f.made, f.sound);
        // Leaves the switch for the final return, where `name` is the sound file's name without
        // its ending.
        case CoverFailure::Kind::NotReplaced:
            break;
    }
    return fmt::format("{} couldn't take its place ({})", f.name, f.code.message());
}

// Tries the sources in order, at most the first three, and returns the first picture that passes.
// If all fail, the reason from the last one tried is returned; an empty list gives `NoPicture`.
std::expected<std::string, CoverFailure> fetch_cover_picture(const std::vector<std::string>& sources,
                                                             const StreamFetchSetup& setup) {
    CoverFailure reason{.kind = CoverFailure::Kind::NoPicture};
    for (std::size_t i = 0; i < sources.size() && i < 3; ++i) {
        auto got = setup.runtime.run_on_this_thread(fetch_limited(sources[i], setup.options));
        // Two layers can fail: here the run itself gave no result, whereas below the fetch ran and
        // returned its own reason.
        if (!got) {
            reason = CoverFailure{.kind = CoverFailure::Kind::NotFetched};
            continue;
        }
        if (*got) return std::move(**got);
        reason = got->error();
    }
    return std::unexpected(reason);
}

}  // namespace kzo::tools

namespace kzo::tools {

// Returns nothing to the caller: success and failure both end as a log line, and a missing cover
// does not fail the run.
void embed_cover(const fs::path& sound_file, const std::vector<std::string>& cover_sources,
                 const std::optional<fs::path>& ffmpeg, const StreamFetchSetup* setup, RunState& state) {
    std::string ending = sound_file.extension().string();
    // `extension()` includes the dot, so `.MP3` becomes `mp3`. A file without an ending leaves
    // this empty and is refused as unable to hold a cover.
    if (!ending.empty()) ending.erase(0, 1);
    ending = platform::to_ascii_lower(ending);
    std::optional<CoverFailure> reason = cover_refusal(ending, cover_sources, ffmpeg, setup);
    if (!reason) {
        auto put = put_cover(sound_file, ending, cover_sources, *ffmpeg, *setup);
        if (put) {
            state.add_log(std::string(i18n::translate("The video's thumbnail is the file's cover")));
            return;
        }
        reason = put.error();
    }
    state.add_log(i18n::format_named(i18n::translate("Saved without a cover: {reason}"),
                                     {{"reason", cover_failure_text(*reason)}}));
}

}  // namespace kzo::tools
