/*
 * Turns a signed text list into one checked ffmpeg build for a system. fetch_builds_list downloads
 * the list and its signature, checks the raw bytes, parses them line by line and then compares the
 * list's sequence number with the one stored in the helper folder. That stored number is the only
 * state kept between runs, and it moves up only after a list has passed the signature check and
 * parsed whole. pick_ffmpeg_build works later on the parsed builds and takes the chosen file name
 * apart to confirm that it fits the system and the listed version. The first thing wrong ends the
 * work with an error value.
 */
#include "tools/helpers/releases/builds_list.hpp"

#include <asio/this_coro.hpp>

#include <charconv>

#include "engine/net/addresses/url.hpp"
#include "json/codec.hpp"
#include "json/record.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::tools {
namespace {
// Told both for a wrong first line and for a text that has no line besides blanks and comments.
constexpr std::string_view kNotAList = "not a list of ffmpeg builds this KZO reads";

// The content of builds-list.json: the highest sequence number accepted so far.
struct Seen {
    std::uint64_t sequence = 0;
};
}  // namespace
}  // namespace kzo::tools

template <>
struct kzo::json::Record<kzo::tools::Seen> {
    // The sequence is required, so a stored file without it fails to read and read_seen_sequence
    // answers 0.
    static constexpr std::string_view name = "Seen";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::Seen>>({
        json::field<&kzo::tools::Seen::sequence>("sequence").required(),
    });
};

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// The Unicode white space characters, beyond ASCII: a no-break space (0xa0) or an ideographic
// space (0x3000) separates words too.
bool is_white_cp(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// Splits at runs of white space, so no word is ever empty; a blank line gives an empty vector.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> out;
    std::string word;
    for (std::size_t i = 0; i < line.size();) {
        char32_t cp = 0;
        // At least one byte is taken per round, so the loop ends even when the decoder reports a
        // length of 0; cp is then still 0 unless the decoder set it, and the byte joins the word.
        std::size_t n = std::max<std::size_t>(1, platform::decode_utf8(line, i, cp));
        if (is_white_cp(cp)) {
            if (!word.empty()) out.push_back(std::move(word));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // word grows in it.
            word.clear();
        } else {
            word.append(line.substr(i, n));
        }
        i += n;
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// Decimal digits with at most one leading "+": "+7" gives 7, while "++7", "-7", "" and a number
// above 64 bits give nothing.
std::optional<std::uint64_t> read_number(std::string_view w) {
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    if (w.empty() || w.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
    return v;
}

// Digits in pieces parted by single dots, of any length, since nothing is converted. "7.1.1"
// passes; "7." fails because the piece after its last dot is empty.
bool is_version(std::string_view v) {
    if (v.empty()) return false;
    for (std::size_t i = 0;;) {
        std::size_t dot = v.find('.', i);
        std::string_view piece = v.substr(i, dot == std::string_view::npos ? dot : dot - i);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos) return false;
        if (dot == std::string_view::npos) return true;
        i = dot + 1;
    }
}

// Reuses the checksum file reader by making up a line for a file called "x" and asking for that
// file's digest. The length is checked first, so only a word of 64 characters gets that far.
std::optional<Digest> read_digest(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    return find_checksum(std::string(hex) + " x", "x");
}

std::optional<std::string> address_file_name(const std::string& text) {
    auto url = net::Url::parse(text);
    if (!url || (url->scheme() != "https" && url->scheme() != "http")) return std::nullopt;
    const std::string& path = url->path();
    // The part after the last "/", or the whole path when it has none: "/a/b.tar.xz" gives
    // "b.tar.xz". A path that ends in "/" names no file and is refused below.
    std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (last.empty()) return std::nullopt;
    return last;
}

// Puts the words from index `from` on back together with single spaces, so the line's own spacing
// is lost.
std::string joined(const std::vector<std::string>& words, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
    return out;
}

// Needs exactly six words, which read_line checks: "build", system, machine, version, SHA-256,
// address. The list is changed only after every check has passed.
std::expected<void, ReadRefusal> read_build(const std::vector<std::string>& w, CheckedBuilds& list) {
    if (!is_version(w[3]))
        return std::unexpected(
            ReadRefusal::saying("version {version}", {{"version", platform::debug_quoted(w[3])}}));
    auto digest = read_digest(w[4]);
    if (!digest) return std::unexpected(ReadRefusal::bad_value("SHA-256 {value}", w[4]));
    auto file = address_file_name(w[5]);
    if (!file) return std::unexpected(ReadRefusal::bad_value("address {value}", w[5]));
    // A system and machine pair may appear once, so the choice in pick_ffmpeg_build doesn't depend
    // on the order of lines.
    for (const CheckedBuild& b : list.builds)
        if (b.os == w[1] && b.arch == w[2])
            return std::unexpected(ReadRefusal::saying("two builds for {system} {machine}",
                                                       {{"system", w[1]}, {"machine", w[2]}}));
    list.builds.push_back(CheckedBuild{w[1], w[2], w[3], w[5], *file, *digest});
    return {};
}

// One line after the header; what is wrong with it when it ends the reading.
std::expected<void, ReadRefusal> read_line(const std::vector<std::string>& w, std::string_view line,
                                           CheckedBuilds& list, bool& have_sequence) {
    // w[0] exists because the caller skips lines that are empty after trimming.
    if (w[0] == "mesa") {
        // Mesa lines are the software renderer's; this build reads only their shape.
        if (w.size() < 7) return std::unexpected(ReadRefusal::bad_value("Mesa line {value}", joined(w, 1)));
        return {};
    }
    if (w[0] == "build" && w.size() == 6) return read_build(w, list);
    if (w[0] == "sequence" && w.size() == 2) {
        auto n = read_number(w[1]);
        if (!n) return std::unexpected(ReadRefusal::bad_value("sequence number {value}", w[1]));
        // A separate flag is needed because 0 is a valid sequence number and can't stand for "none
        // yet".
        if (have_sequence) return std::unexpected(ReadRefusal::saying("two sequence numbers"));
        have_sequence = true;
        list.sequence = *n;
        return {};
    }
    // A known first word gets here only with the wrong number of words, as "build linux x86_64"
    // does with three instead of six. Lines with an unknown first word are passed over without an
    // error.
    if (w[0] == "build" || w[0] == "sequence")
        return std::unexpected(ReadRefusal::bad_value("line {value}", line));
    return {};
}

// Returns a view into `line`, so it lives no longer than the text. It also takes off the "\r" of
// lines that end in "\r\n".
std::string_view trim_line(std::string_view line) {
    std::vector<std::string> unused;
    std::size_t start = 0;
    while (start < line.size()) {
        char32_t cp = 0;
        std::size_t n = std::max<std::size_t>(1, platform::decode_utf8(line, start, cp));
        if (!is_white_cp(cp)) break;
        start += n;
    }
    std::size_t end = line.size();
    while (end > start) {
        // Walks back over continuation bytes (10xxxxxx) to the first byte of the last character,
        // so a space of several bytes is tested whole. For a no-break space, C2 A0, `back` moves
        // from A0 to C2 and both bytes are cut.
        std::size_t back = end - 1;
        while (back > start && (static_cast<unsigned char>(line[back]) & 0xc0) == 0x80) --back;
        char32_t cp = 0;
        platform::decode_utf8(line, back, cp);
        if (!is_white_cp(cp)) break;
        end = back;
    }
    return line.substr(start, end - start);
}

}  // namespace

std::expected<CheckedBuilds, ReadRefusal> parse_builds_list(std::string_view text) {
    CheckedBuilds list;
    bool header = false;
    bool have_sequence = false;
    // A last line without a newline is read too: in "a\nb" start goes 0, 2, then 4, which is past
    // the size of 3 and ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = trim_line(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Comments and blank lines may also stand before the header. A "#" further along a line is
        // ordinary text.
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> w = words_of(line);
        if (!header) {
            // The second word is the format's number, compared as text, so any other number is
            // refused as a whole.
            if (w.size() != 2 || w[0] != "kzo-ffmpeg-builds" || w[1] != "1")
                return std::unexpected(ReadRefusal::saying(kNotAList));
            header = true;
            continue;
        }
        if (auto read = read_line(w, line, list, have_sequence); !read) return std::unexpected(read.error());
    }
    if (!header) return std::unexpected(ReadRefusal::saying(kNotAList));
    // The sequence number is required for the replay check, but a list without any build is
    // accepted here.
    if (!have_sequence) return std::unexpected(ReadRefusal::saying("no sequence number"));
    return list;
}

// Gives 0 when the file can't be read or parsed, as on a first run; no list counts as older than
// that.
std::uint64_t read_seen_sequence(const fs::path& folder) {
    auto bytes = platform::read_file_at_most(folder / "builds-list.json", 1 << 16);
    if (!bytes) return 0;
    auto seen = json::read_text<Seen>(*bytes);
    return seen ? seen->sequence : 0;
}

std::expected<void, InstallError> write_seen(const fs::path& folder, std::uint64_t sequence) {
    // The folder must exist before the file is saved into it.
    if (auto made = platform::create_private_folder(folder); !made)
        return std::unexpected(InstallError::io(made.error()));
    auto text = json::write_text(Seen{sequence}, json::WriteOptions{.pretty = true});
    if (auto saved = safesave::save_file(folder / "builds-list.json", *text); !saved)
        return std::unexpected(InstallError::io(saved.error()));
    return {};
}

asio::awaitable<std::expected<CheckedBuilds, BuildsListError>> fetch_builds_list(
    fs::path folder, engine::DownloadOptions options, std::string address, KeyCheck check) {
    // Wraps a failed download or a failed write as Unavailable and keeps the cause in `inner`.
    auto unavailable = [](InstallError e) {
        BuildsListError out{BuildsListKind::Unavailable, {}, 0, 0, {}};
        out.inner = std::make_shared<const InstallError>(std::move(e));
        return std::unexpected(std::move(out));
    };
    auto client = helper_client(co_await asio::this_coro::executor, options, address);
    if (!client) co_return unavailable(std::move(client.error()));
    auto list_fetch = fetch_bytes(**client, address);
    auto list = co_await std::move(list_fetch);
    if (!list) co_return unavailable(std::move(list.error()));
    auto signature_fetch = fetch_bytes(**client, address + ".sig");
    auto signature = co_await std::move(signature_fetch);
    if (!signature) co_return unavailable(std::move(signature.error()));
    // The check covers the exact bytes received, so it must stay ahead of the text check and the
    // parser.
    if (!check(*list, *signature))
        co_return std::unexpected(BuildsListError{BuildsListKind::Unsigned, {}, 0, 0, {}});
    if (!platform::is_valid_utf8(*list))
        co_return std::unexpected(BuildsListError::unreadable(ReadRefusal::saying("not text")));
    auto parsed = parse_builds_list(*list);
    if (!parsed) co_return std::unexpected(BuildsListError::unreadable(std::move(parsed.error())));
    const std::uint64_t seen = read_seen_sequence(folder);
    // With 12 stored, a list numbered 11 is refused with both numbers, 12 is accepted without a
    // write, and 13 is stored first.
    if (parsed->sequence < seen)
        co_return std::unexpected(BuildsListError{BuildsListKind::Older, {}, parsed->sequence, seen, {}});
    // When the new number can't be stored, the list isn't handed out either, so an accepted list
    // has always left its number behind.
    if (parsed->sequence > seen)
        if (auto written = write_seen(folder, parsed->sequence); !written)
            co_return unavailable(written.error());
    co_return std::move(*parsed);
}

std::optional<std::string> build_arch_name(std::string_view os, std::string_view arch) {
    if (os != "linux") return std::nullopt;
    if (arch == "x86_64") return "linux64";
    if (arch == "aarch64") return "linuxarm64";
    return std::nullopt;
}

// Stricter in size than is_version: each piece must fit in 32 bits. A single number such as "7"
// passes.
bool is_dotted_number(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0;;) {
        std::size_t dot = text.find('.', i);
        std::string_view piece = text.substr(i, dot == std::string_view::npos ? dot : dot - i);
        auto n = read_number(piece);
        if (!n || *n > 0xffffffffu) return false;
        if (dot == std::string_view::npos) return true;
        i = dot + 1;
    }
}

namespace {
// Accepts "latest" or a count, "-g" and hexadecimal digits. In "12-gabc123" the "-g" is at 2, the
// count is 12 and the commit is "abc123".
bool revision_ok(std::string_view revision) {
    if (revision == "latest") return true;
    std::size_t g = revision.find("-g");
    if (g == std::string_view::npos) return false;
    auto count = read_number(revision.substr(0, g));
    if (!count || *count > 0xffffffffu) return false;
    std::string_view commit = revision.substr(g + 2);
    return commit.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}
}  // namespace

std::expected<CheckedBuild, BuildsListError> pick_ffmpeg_build(const std::vector<CheckedBuild>& builds,
                                                               std::string_view os, std::string_view arch) {
    const std::string system = std::string(os) + " " + std::string(arch);
    auto word = build_arch_name(os, arch);
    if (!word) return std::unexpected(BuildsListError{BuildsListKind::NoBuild, {}, 0, 0, system});
    const CheckedBuild* build = nullptr;
    for (const CheckedBuild& b : builds)
        if (!build && b.os == os && b.arch == arch) build = &b;
    if (!build) return std::unexpected(BuildsListError{BuildsListKind::NoBuild, {}, 0, 0, system});
    const std::string& name = build->file_name;
    // Used only once `word` and `name` are set; it covers every mismatch in the file name.
    auto refuse = [&] {
        return std::unexpected(BuildsListError{
            BuildsListKind::Unreadable, {}, 0, 0, name + " isn't an LGPL build for " + *word});
    };
    constexpr std::string_view kPrefix = "ffmpeg-n";
    constexpr std::string_view kSuffix = ".tar.xz";
    // The length test keeps the prefix and suffix from overlapping, so the subtraction below can't
    // wrap around.
    if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return refuse();
    std::string_view middle =
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // For "ffmpeg-n7.1.1-12-gabc123-linux64-lgpl-7.1.tar.xz" the infix "-linux64-lgpl-" leaves the
    // head "7.1.1-12-gabc123" and the branch "7.1"; the head's first dash then parts version
    // "7.1.1" from revision "12-gabc123".
    const std::string infix = "-" + *word + "-lgpl-";
    std::size_t at = middle.find(infix);
    if (at == std::string_view::npos) return refuse();
    std::string_view head = middle.substr(0, at);
    std::string_view branch = middle.substr(at + infix.size());
    std::size_t dash = head.find('-');
    if (dash == std::string_view::npos) return refuse();
    std::string_view version = head.substr(0, dash);
    // The added dot keeps "7.10.1" out of branch "7.1". A name with "-lgpl-shared-7.1" fails here
    // as well, since its branch reads "shared-7.1".
    const bool in_branch = version == branch || version.starts_with(std::string(branch) + ".");
    if (!in_branch || !revision_ok(head.substr(dash + 1)) || !is_dotted_number(branch) ||
        !is_dotted_number(version))
        return refuse();
    // The listed version must go beyond the branch: for "7.1", "7.1.1" passes and "7.1" doesn't,
    // though the file name's own version may equal the branch.
    if (!build->version.starts_with(std::string(branch) + "."))
        return std::unexpected(
            BuildsListError{BuildsListKind::Unreadable,
                            {},
                            0,
                            0,
                            "version " + build->version + " for ffmpeg " + std::string(branch)});
    return *build;
}

}  // namespace kzo::tools
