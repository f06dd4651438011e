/*
 * Gives each service answer a plain struct, and below them a Record specialisation that ties its
 * members to the JSON keys. The codec fills the structs, and the status code then decides from
 * them whether a transfer waits, failed or is ready. Parts whose shape varies stay a raw
 * json::Value and are read in a second step. The functions between the structs and the Records do
 * that second step or match a user's chosen paths against a torrent's files.
 */
#pragma once
// The services' answers about torrent transfers: the records on the strict reader, Premiumize's item answer,
// and the file choice Real-Debrid takes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/readers.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

namespace premiumize {
// The id stays a raw value, so its JSON type is left for the caller to judge.
struct Created {
    json::Value id;
};
// One entry of the transfer list, found there by comparing id. A finished transfer points to its
// content through file_id, which is looked at first, or folder_id; with neither it counts as ready
// without files.
struct PmTransfer {
    std::string id;
    std::string name;
    std::string status;
    // Handed on as the waiting fraction unscaled, unlike RdInfo's progress, which is divided by
    // 100.
    std::optional<double> progress;
    // Preferred to status as the failure text when it is there and not empty.
    std::optional<std::string> message;
    std::optional<std::string> folder_id;
    std::optional<std::string> file_id;
};
struct List {
    std::vector<PmTransfer> transfers;
};
// Used for a single file's details and for the entries of a folder. In a folder walk an entry of
// type "folder" is descended into by its id, and one of another type counts as a file only when
// link is not empty.
struct Item {
    std::string name;
    std::uint64_t size = 0;
    std::string link;
    std::string id;
    std::string type;
};
struct Folder {
    std::vector<Item> content;
};
}  // namespace premiumize

namespace alldebrid {
// Both members are optional, so an entry can carry an id or an error and still be read; which one
// is there tells the outcome for that entry.
struct One {
    std::optional<std::int64_t> id;
    std::optional<ErrorBody> error;
};
struct Uploaded {
    std::vector<One> magnets;
};
// `magnet/upload/file`: one entry per .torrent sent.
struct UploadedFiles {
    std::vector<One> files;
};
// One magnet's state. The decision rests on statusCode: 0 to 3 wait, 4 is ready, other values are
// failures. The text in status is only shown, never compared.
struct AdMagnet {
    std::string filename;
    std::uint64_t size = 0;
    std::string status;
    std::int64_t statusCode = 0;  // NOLINT(readability-identifier-naming): the service's key
    // Divided by size for the progress, so 250 of 1000 gives 0.25; a size of 0 gives no progress.
    std::uint64_t downloaded = 0;
};
// Kept raw because a typed list would reject the answer that holds a single magnet.
struct Magnets {
    json::Value magnets;  // one AdMagnet or a list of them: read_magnets
};
// One node of a magnet's file tree. When l is present the node is a file with that link and the
// size s; otherwise e is walked as a folder. In both cases n is the node's own part of the path,
// without its parents.
struct AdNode {
    std::string n;
    std::uint64_t s = 0;
    std::optional<std::string> l;
    // Kept raw since the struct cannot hold itself by value; each level is decoded as the walk
    // reaches it. Null here reads as an empty folder.
    json::Value e;  // a folder's entries, read node by node
};
// The file tree of one magnet, or the reason there is none. The error is looked at before files,
// so that the service's own reason is reported.
struct FilesOf {
    json::Value files;
    std::optional<ErrorBody> error;
};
struct Files {
    std::vector<FilesOf> magnets;
};
// The magnets of a status answer: a list when every element reads, else one magnet; none when neither.
std::optional<std::vector<AdMagnet>> read_magnets(const json::Value& value);
}  // namespace alldebrid

namespace realdebrid {
struct Added {
    std::string id;
};
// A file as the torrent lists it. The id is what a selection sends back, and path is what a chosen
// path is matched against.
struct RdFile {
    std::uint64_t id = 0;
    std::string path;
    std::uint64_t bytes = 0;
    // A number, not a bool: only files with exactly 1 here are counted when links are paired with
    // files.
    std::int64_t selected = 0;
};
// The order of files and links matters: once downloaded, the n-th link is taken for the n-th
// selected file, provided their counts agree.
struct RdInfo {
    std::string filename;
    std::string status;
    // A percentage: 45 becomes the fraction 0.45 when reported.
    double progress = 0;
    std::vector<RdFile> files;
    std::vector<std::string> links;
};
}  // namespace realdebrid

// Premiumize's `item/details`: TooManyRequests, the status's refusal, or the item.
std::expected<premiumize::Item, DebridError> read_item_answer(const ServiceAnswer& answer);
// Premiumize's `transfer/create`: the new transfer's id value.
std::expected<json::Value, DebridError> read_created_answer(const ServiceAnswer& answer);

// Components split at "/" and "\", trimmed, empty ones and "." dropped; the listed path may carry the
// torrent's name as one leading folder more.
bool chosen_path_matches(std::string_view file_path, std::string_view torrent_name, std::string_view chosen);
// A chosen path that matches no file of the torrent, as it was chosen.
struct ChosenPathMissing {
    // Unchanged by trimming or splitting, so the error shown to the user names the path as they
    // know it.
    std::string path;
    bool operator==(const ChosenPathMissing&) const = default;
};
// "all" without a choice, else the chosen files' ids ascending, joined by ","; or the chosen path that
// matches no file.
std::expected<std::string, ChosenPathMissing> rd_file_selection(
    const realdebrid::RdInfo& info, const std::optional<std::vector<std::string>>& chosen);

}  // namespace kzo::debrid

// The specialisations stand outside kzo::debrid because C++ allows them only in a namespace that
// encloses kzo::json::Record. They must also be declared before code that instantiates the codec
// for their struct, so a new record's specialisation belongs in this header beside its struct.
template <>
struct kzo::json::Record<kzo::debrid::premiumize::Created> {
    using T = kzo::debrid::premiumize::Created;
    static constexpr std::string_view name = "Created";
    static constexpr auto fields = std::to_array<json::Field<T>>({json::field<&T::id>("id").required()});
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::PmTransfer> {
    using T = kzo::debrid::premiumize::PmTransfer;
    static constexpr std::string_view name = "PmTransfer";
    // The strings are the service's keys; a member may be renamed here, but its string must stay.
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::id>("id"),
        json::field<&T::name>("name"),
        json::field<&T::status>("status"),
        json::field<&T::progress>("progress"),
        json::field<&T::message>("message"),
        json::field<&T::folder_id>("folder_id"),
        json::field<&T::file_id>("file_id"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::List> {
    using T = kzo::debrid::premiumize::List;
    static constexpr std::string_view name = "List";
    static constexpr auto fields = std::to_array<json::Field<T>>({json::field<&T::transfers>("transfers")});
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::Item> {
    using T = kzo::debrid::premiumize::Item;
    static constexpr std::string_view name = "Item";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::name>("name"),
        json::field<&T::size>("size"),
        json::field<&T::link>("link"),
        json::field<&T::id>("id"),
        json::field<&T::type>("type"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::Folder> {
    using T = kzo::debrid::premiumize::Folder;
    static constexpr std::string_view name = "Folder";
    static constexpr auto fields = std::to_array<json::Field<T>>({json::field<&T::content>("content")});
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::One> {
    using T = kzo::debrid::alldebrid::One;
    static constexpr std::string_view name = "One";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::id>("id"),
        json::field<&T::error>("error"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::Uploaded> {
    using T = kzo::debrid::alldebrid::Uploaded;
    static constexpr std::string_view name = "Uploaded";
    static constexpr auto fields = std::to_array<json::Field<T>>({json::field<&T::magnets>("magnets")});
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::UploadedFiles> {
    using T = kzo::debrid::alldebrid::UploadedFiles;
    static constexpr std::string_view name = "UploadedFiles";
    static constexpr auto fields = std::to_array<json::Field<T>>({json::field<&T::files>("files")});
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::AdMagnet> {
    using T = kzo::debrid::alldebrid::AdMagnet;
    static constexpr std::string_view name = "AdMagnet";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::filename>("filename"),
        json::field<&T::size>("size"),
        json::field<&T::status>("status"),
        json::field<&T::statusCode>("statusCode"),
        json::field<&T::downloaded>("downloaded"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::Magnets> {
    using T = kzo::debrid::alldebrid::Magnets;
    static constexpr std::string_view name = "Magnets";
    // Marked required because a raw value left at its default could not be told from one that the
    // service sent.
    static constexpr auto fields =
        std::to_array<json::Field<T>>({json::field<&T::magnets>("magnets").required()});
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::AdNode> {
    using T = kzo::debrid::alldebrid::AdNode;
    static constexpr std::string_view name = "AdNode";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::n>("n"),
        json::field<&T::s>("s"),
        json::field<&T::l>("l"),
        json::field<&T::e>("e"),
    });
};

// Neither key is marked required, since an entry may hold a tree or an error.
template <>
struct kzo::json::Record<kzo::debrid::alldebrid::FilesOf> {
    using T = kzo::debrid::alldebrid::FilesOf;
    static constexpr std::string_view name = "FilesOf";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::files>("files"),
        json::field<&T::error>("error"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::Files> {
    using T = kzo::debrid::alldebrid::Files;
    static constexpr std::string_view name = "Files";
    static constexpr auto fields = std::to_array<json::Field<T>>({json::field<&T::magnets>("magnets")});
};

template <>
struct kzo::json::Record<kzo::debrid::realdebrid::Added> {
    using T = kzo::debrid::realdebrid::Added;
    static constexpr std::string_view name = "Added";
    static constexpr auto fields = std::to_array<json::Field<T>>({json::field<&T::id>("id").required()});
};

template <>
struct kzo::json::Record<kzo::debrid::realdebrid::RdFile> {
    using T = kzo::debrid::realdebrid::RdFile;
    static constexpr std::string_view name = "RdFile";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::id>("id"),
        json::field<&T::path>("path"),
        json::field<&T::bytes>("bytes"),
        json::field<&T::selected>("selected"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::realdebrid::RdInfo> {
    using T = kzo::debrid::realdebrid::RdInfo;
    static constexpr std::string_view name = "RdInfo";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::filename>("filename"),
        json::field<&T::status>("status"),
        json::field<&T::progress>("progress"),
        json::field<&T::files>("files"),
        json::field<&T::links>("links"),
    });
};
