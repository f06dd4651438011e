/*
 * Holds the parsed command line as plain data: each subcommand is a struct of its own options, and
 * CliCommand holds exactly one of them at a time. An empty optional means the option was not
 * given, which keeps that apart from a value that happens to equal a default; options with a fixed
 * default carry it in the member itself. Subcommands with the same fields share a template whose
 * tag is the type's position in CliCommand, so tags and variant order have to change together.
 */
#pragma once
// The record one parse of the command line is read into: the global flag and one of 25 subcommands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/value_parsers.hpp"

namespace kzo::cli {

// There is no default number of connections here, unlike the 8 of VideoGet and PlaylistGet, so the
// code that runs the command can tell whether the user chose one.
struct Get {
    CliUrl url;
    std::filesystem::path output = ".";
    std::optional<std::uint32_t> connections;
    std::vector<std::string> headers;
    std::optional<std::string> referer;
    std::optional<std::string> user_agent;
    std::optional<std::string> cookie;
    std::optional<ExpectedChecksum> checksum;
    std::optional<DnsChoice> dns;
    std::optional<std::string> adapter;
    std::optional<ProxyChoice> proxy;
    bool direct = false;
    bool operator==(const Get&) const = default;
};

// The texts are kept as typed. `print_status` trims them and checks the status and queue names,
// the latter against the running program's list.
struct Status {
    std::optional<std::uint64_t> id;
    std::optional<std::string> status;
    std::optional<std::string> search;
    std::optional<std::string> category;
    std::optional<std::string> queue;
    std::optional<std::uint64_t> limit;
    bool operator==(const Status&) const = default;
};

// The helper installs share one shape; the tag keeps the variants apart.
template <int Tag>
struct HelperInstall {
    // The tag is not used inside the struct. It only makes InstallYtdlp and InstallFfmpeg
    // different types, so the variant can be asked for either by type.
    std::optional<ProxyChoice> proxy;
    bool operator==(const HelperInstall&) const = default;
};
using InstallYtdlp = HelperInstall<2>;
using InstallFfmpeg = HelperInstall<3>;
using InstallGalleryDl = HelperInstall<4>;
using InstallJsRuntime = HelperInstall<5>;
using UpdateHelpers = HelperInstall<6>;

struct GalleryGet {
    std::string url;
    std::filesystem::path output = ".";
    std::optional<std::uint64_t> limit;
    std::optional<std::string> adapter;
    std::optional<ProxyChoice> proxy;
    bool operator==(const GalleryGet&) const = default;
};

struct VideoInfo {
    std::string url;
    std::optional<ProxyChoice> proxy;
    bool operator==(const VideoInfo&) const = default;
};

struct VideoGet {
    std::string url;
    // Both `format` and `quality` may be unset, and nothing in this record rules out both being
    // set.
    std::optional<std::string> format;
    std::optional<QualityChoice> quality;
    std::filesystem::path output = ".";
    std::string subs = "none";
    bool auto_subs = false;
    bool embed_subs = false;
    bool split_chapters = false;
    std::uint32_t connections = 8;
    std::optional<std::string> adapter;
    std::optional<ProxyChoice> proxy;
    bool operator==(const VideoGet&) const = default;
};

struct PlaylistInfo {
    std::string url;
    // Counting starts at 1, so the default begins with the first entry.
    std::uint64_t from = 1;
    std::optional<std::uint64_t> count;
    std::optional<ProxyChoice> proxy;
    bool operator==(const PlaylistInfo&) const = default;
};

struct PlaylistGet {
    std::string url;
    // A yt-dlp format selector: the best video merged with the best audio, or, when that cannot be
    // had, the best single file holding both.
    std::string format = "bv*+ba/b";
    std::filesystem::path output = ".";
    std::uint32_t connections = 8;
    bool split_chapters = false;
    std::uint64_t from = 1;
    std::optional<std::uint64_t> count;
    std::optional<ProxyChoice> proxy;
    bool operator==(const PlaylistGet&) const = default;
};

struct TorrentCreate {
    std::filesystem::path path;
    std::filesystem::path output;
    bool operator==(const TorrentCreate&) const = default;
};

struct TorrentInfo {
    std::string source;
    bool operator==(const TorrentInfo&) const = default;
};

struct TorrentGet {
    std::string source;
    std::filesystem::path output = ".";
    std::optional<std::vector<std::uint64_t>> files;  // none: all files
    std::optional<std::uint64_t> seconds;
    bool use_existing = false;
    bool operator==(const TorrentGet&) const = default;
};

// The ids are the whole command. Pause, Start, Remove and Delete differ by tag alone, so the type
// held in the variant is what tells which action was asked for.
template <int Tag>
struct DownloadAction {
    std::vector<std::uint64_t> ids;
    bool operator==(const DownloadAction&) const = default;
};
using Pause = DownloadAction<15>;
using Start = DownloadAction<16>;
using Remove = DownloadAction<17>;
using Delete = DownloadAction<18>;

struct Add {
    std::string url;
    // Unlike the `.` of Get, there is no default folder: when none is given, `build_add_request`
    // leaves the request's folder unset.
    std::optional<std::filesystem::path> output;
    std::optional<std::string> name;
    std::optional<std::string> category;
    std::optional<std::string> queue;
    // Plain text, where Get and Resume hold an ExpectedChecksum: it is passed on in the request as
    // typed.
    std::optional<std::string> checksum;
    std::optional<std::string> referer;
    std::optional<std::string> user_agent;
    // The value `-` makes `build_add_request` read the cookie from standard input.
    std::optional<std::string> cookie;
    bool later = false;
    bool silent = false;
    bool is_private = false;  // --private
    bool operator==(const Add&) const = default;
};

// `queue` comes from `--queue` and `name` from the positional argument. They are kept apart so
// that `queue_request` can decide between them.
template <int Tag>
struct QueueSwitch {
    std::optional<std::string> queue;
    std::optional<std::string> name;
    bool operator==(const QueueSwitch&) const = default;
};
using StartQueue = QueueSwitch<20>;
using StopQueue = QueueSwitch<21>;

// Has no options, so any two are equal; holding this type in the variant is the whole message.
struct Pair {
    bool operator==(const Pair&) const = default;
};

struct Api {
    std::string state;  // "on" or "off"
    bool operator==(const Api&) const = default;
};

// Takes the path of a state where Get takes an address, and has no output folder of its own.
struct Resume {
    std::filesystem::path state;
    std::optional<std::uint32_t> connections;
    std::vector<std::string> headers;
    std::optional<std::string> referer;
    std::optional<std::string> user_agent;
    std::optional<std::string> cookie;
    std::optional<ExpectedChecksum> checksum;
    std::optional<DnsChoice> dns;
    std::optional<std::string> adapter;
    bool direct = false;
    std::optional<ProxyChoice> proxy;
    bool operator==(const Resume&) const = default;
};

// The variant numbers 0 to 24 are the order of definition and of the help listing.
using CliCommand =
    std::variant<Get, Status, InstallYtdlp, InstallFfmpeg, InstallGalleryDl, InstallJsRuntime, UpdateHelpers,
                 GalleryGet, VideoInfo, VideoGet, PlaylistInfo, PlaylistGet, TorrentCreate, TorrentInfo,
                 TorrentGet, Pause, Start, Remove, Delete, Add, StartQueue, StopQueue, Pair, Api, Resume>;

// `json` sits outside the variant, so it can be read without knowing which subcommand was parsed.
struct Cli {
    bool json = false;
    CliCommand command;
};

// The canonical subcommand name of a variant number ("start-queue" for 20).
std::string_view subcommand_name(std::size_t index);

}  // namespace kzo::cli
