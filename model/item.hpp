#pragma once
// The download record of the list file and its parts, each described once for reading and writing.
//
// Every record reads from an object or from an array of its members in written order; unknown keys are
// skipped, a repeated key or a value of the wrong kind makes the record (and so the list file) unreadable.

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.hpp"
#include "json/enumeration.hpp"
#include "json/record.hpp"
#include "model/hash.hpp"
#include "model/settings.hpp"
#include "model/settings_file/settings_codecs.hpp"

namespace kzo::model {

enum class DownloadStatus : std::uint8_t { Queued, Downloading, Stopped, Complete, Error };

// Request settings of this item alone. Header values that carry credentials and a proxy address with a
// password are written in the sealed form, never in the clear.
struct OwnRequest {
    std::optional<std::string> user_agent;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> proxy;
    std::optional<std::uint32_t> connections;

    bool empty() const { return !user_agent && headers.empty() && !proxy && !connections; }
    bool operator==(const OwnRequest&) const = default;
};

struct RemoteSpec {
    std::uint64_t account = 0;
    std::optional<std::string> transfer;
    std::filesystem::path folder;
    std::optional<std::string> renamed;
    std::optional<std::vector<std::string>> files;
    bool operator==(const RemoteSpec&) const = default;
};

// What the download found out about the server.
struct ServerFacts {
    std::optional<std::string> ip;  // kept in its normal text form
    std::optional<std::uint32_t> rtt_ms;
    bool proxied = false;
    std::optional<std::string> cdn;
    bool operator==(const ServerFacts&) const = default;
};

struct PackageTag {
    std::uint64_t id = 0;
    std::string name;
    bool extract = false;
    bool delete_after = false;
    bool operator==(const PackageTag&) const = default;
};

struct ZipPick {
    std::vector<std::string> files;
    std::vector<std::string> done;
    std::optional<std::uint64_t> archive_size;
    bool operator==(const ZipPick&) const = default;
};

struct GallerySpec {
    std::optional<std::uint64_t> limit;
    bool operator==(const GallerySpec&) const = default;
};

struct Claim {
    std::uint64_t index = 0;
    std::filesystem::path path;
    bool operator==(const Claim&) const = default;
};

struct Ownership {
    std::string token;
    std::vector<Claim> files;
    bool operator==(const Ownership&) const = default;
};

struct TorrentSpec {
    std::string hash;  // the torrent's key, 40 digits (a version 2 torrent's is its short form)
    std::optional<std::vector<std::uint64_t>> files;  // none: every file
    std::filesystem::path folder;
    bool create_subfolder = true;
    std::optional<Ownership> ownership;
    std::uint64_t uploaded = 0;
    std::uint64_t seeded_secs = 0;
    std::optional<std::uint64_t> upload_limit;
    bool in_order = false;
    bool ends_first = true;
    std::uint64_t public_list = 0;
    std::optional<std::string> hash_v2;  // a torrent of version 2 or a hybrid: its whole hash, 64 digits
    bool operator==(const TorrentSpec&) const = default;
};

// A cut of a video, in whole seconds from its start.
struct VideoCut {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    bool exact = false;
    bool operator==(const VideoCut&) const = default;
};

struct VideoSpec {
    std::string selector;
    Subs subs;
    std::vector<std::filesystem::path> parts;
    bool named = false;
    std::vector<std::filesystem::path> chapter_files;
    std::optional<std::uint32_t> duration;
    std::optional<VideoCut> part;
    bool operator==(const VideoSpec&) const = default;
};

// One line of a download's event log: seconds since 1970 (UTC), then the text.
using LogEntry = std::pair<std::uint64_t, std::string>;
inline constexpr std::size_t kMaxLogEntries = 50;

struct Item {
    std::uint64_t id = 0;
    std::string url;
    std::string file_name;
    std::filesystem::path dest;
    std::optional<std::uint64_t> size;
    std::uint64_t downloaded = 0;
    DownloadStatus status = DownloadStatus::Queued;
    CategoryKind category;
    std::string description;
    std::optional<std::string> last_try;
    std::optional<std::string> error;
    std::optional<bool> resumable;
    std::optional<Hash> checksum;
    std::optional<std::string> added;
    std::optional<std::string> finished;
    std::optional<std::uint64_t> own_limit;
    std::optional<VideoSpec> video;
    std::optional<TorrentSpec> torrent;
    std::optional<GallerySpec> gallery;
    std::optional<ZipPick> zip;
    std::vector<LogEntry> log;
    bool name_from_url = false;
    bool number_at_start = false;
    std::optional<std::filesystem::path> replace_file;
    std::optional<PackageTag> package;
    std::optional<std::uint64_t> group;
    std::optional<ServerFacts> server;
    bool direct = false;
    std::optional<RemoteSpec> remote;
    std::optional<std::string> rename_on_complete;
    bool preexisting_folder = false;
    bool moved_away = false;
    std::optional<std::string> referer;
    std::optional<std::string> page;
    bool waits_for_address = false;
    bool private_window = false;
    // Handed over by a web page (Click'n'Load): no connection to this computer or its network.
    bool outside_only = false;
    std::optional<std::string> file_url;
    OwnRequest own;
    std::optional<std::vector<std::filesystem::path>> written_files;
    bool testing = false;
    bool damaged = false;
    std::optional<HashAlgo> checksum_warning;
    std::optional<std::filesystem::path> move_from;
    // Added by an assistant, which web pages can steer: written and deleted only inside the download
    // folders, checked at each write and delete.
    bool assistant = false;

    bool operator==(const Item&) const = default;
};

// Appends a log line, first dropping the oldest while 50 or more are held.
void add_log_entry(Item& item, std::uint64_t seconds, std::string text);

// The stored time texts ("Mar 07 14:05:09 2025"), local time.
std::string time_text(std::chrono::system_clock::time_point t);

// Magnet links: the "x.kzo=direct" pair that ties a torrent to "no folder of its own".
bool is_magnet(std::string_view url);
bool is_magnet_direct(std::string_view url);
// "magnet:?xt=urn:btih:{hash}&dn={name}", the name form-encoded; an empty name still writes "&dn=".
std::string build_magnet_link(std::string_view hash, std::string_view name);
std::string mark_magnet_direct(std::string_view url);

// Header names whose values are credentials (compared without regard to ASCII case).
bool is_credential_header(std::string_view name);

namespace codec {

// An absolute URL: a scheme ("letter, then letters, digits, + - .") and a colon, then a non-empty rest,
// without white space or control characters. Those are written percent-encoded: one raw space in one item
// would make the reader refuse the whole list, and every backup that holds the item with it.
struct UrlCodec {
    static std::expected<std::string, json::Error> read(const json::Value& v,
                                                        const json::ReadOptions& options);
    static void write(const std::string& url, json::Writer& w);
};

// Digest bytes as hexadecimal digits: either case read, lower case written.
struct HexCodec {
    static std::expected<std::string, json::Error> read(const json::Value& v,
                                                        const json::ReadOptions& options);
    static void write(const std::string& bytes, json::Writer& w);
};

// An IPv4 or IPv6 address, kept in its normal text form.
struct IpCodec {
    static std::expected<std::string, json::Error> read(const json::Value& v,
                                                        const json::ReadOptions& options);
    static void write(const std::string& ip, json::Writer& w) { w.string_value(ip); }
};

// Header pairs; a credential header's value is stored sealed.
struct HeadersCodec {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    static std::expected<Headers, json::Error> read(const json::Value& v, const json::ReadOptions& options);
    static void write(const Headers& headers, json::Writer& w);
};

// A proxy address; one that carries a password is stored sealed.
struct ProxyCodec {
    static std::expected<std::optional<std::string>, json::Error> read(const json::Value& v,
                                                                       const json::ReadOptions& options);
    static void write(const std::optional<std::string>& proxy, json::Writer& w);
};

}  // namespace codec

// A next_id this high is spent: new ids are then the lowest ones no download has.
inline constexpr std::uint64_t kSpentNextId = std::numeric_limits<std::uint64_t>::max();

// A fresh id for a new download, with `next_id` above every id of `items` as the load leaves it: next_id,
// counted on; never 0, and never wrapping: once the counter is spent, the lowest id no item has.
std::uint64_t take_fresh_id(std::uint64_t& next_id, const std::vector<Item>& items);

}  // namespace kzo::model

namespace kzo::json {

template <>
struct Enumeration<model::DownloadStatus> {
    static constexpr std::string_view name = "DownloadStatus";
    static constexpr auto variants = std::to_array<Variant<model::DownloadStatus>>({
        {"Queued", model::DownloadStatus::Queued},
        {"Downloading", model::DownloadStatus::Downloading},
        {"Stopped", model::DownloadStatus::Stopped},
        {"Complete", model::DownloadStatus::Complete},
        {"Error", model::DownloadStatus::Error},
    });
};

template <>
struct Enumeration<model::HashAlgo> {
    static constexpr std::string_view name = "HashAlgo";
    static constexpr auto variants = std::to_array<Variant<model::HashAlgo>>({
        {"Crc32", model::HashAlgo::Crc32},
        {"Md5", model::HashAlgo::Md5},
        {"Sha1", model::HashAlgo::Sha1},
        {"Sha256", model::HashAlgo::Sha256},
        {"Sha512", model::HashAlgo::Sha512},
    });
};

template <>
struct Enumeration<model::HashOrigin> {
    static constexpr std::string_view name = "HashOrigin";
    static constexpr auto variants = std::to_array<Variant<model::HashOrigin>>({
        {"user", model::HashOrigin::User},
        {"published", model::HashOrigin::Published},
        {"server", model::HashOrigin::Server},
    });
};

template <>
struct Record<model::Hash> {
    static constexpr std::string_view name = "Hash";
    static constexpr auto fields = std::to_array<Field<model::Hash>>({
        field<&model::Hash::algo>("algo").required(),
        field<&model::Hash::value, model::codec::HexCodec>("value").required(),
        field<&model::Hash::origin>("origin"),
    });
};

template <>
struct Record<model::OwnRequest> {
    static constexpr std::string_view name = "OwnRequest";
    static constexpr auto fields = std::to_array<Field<model::OwnRequest>>({
        field<&model::OwnRequest::user_agent>("user_agent").omit(Omit::WhenAbsent),
        field<&model::OwnRequest::headers, model::codec::HeadersCodec>("headers").omit(Omit::WhenEmpty),
        field<&model::OwnRequest::proxy, model::codec::ProxyCodec>("proxy").omit(Omit::WhenAbsent),
        field<&model::OwnRequest::connections>("connections").omit(Omit::WhenAbsent),
    });
};

template <>
struct Record<model::RemoteSpec> {
    static constexpr std::string_view name = "RemoteSpec";
    static constexpr auto fields = std::to_array<Field<model::RemoteSpec>>({
        field<&model::RemoteSpec::account>("account").required(),
        field<&model::RemoteSpec::transfer>("transfer"),
        field<&model::RemoteSpec::folder>("folder").required(),
        field<&model::RemoteSpec::renamed>("renamed").omit(Omit::WhenAbsent),
        field<&model::RemoteSpec::files>("files").omit(Omit::WhenAbsent),
    });
};

template <>
struct Record<model::ServerFacts> {
    static constexpr std::string_view name = "Seen";
    static constexpr auto fields = std::to_array<Field<model::ServerFacts>>({
        field<&model::ServerFacts::ip, model::codec::Optional<model::codec::IpCodec, std::string>>("ip"),
        field<&model::ServerFacts::rtt_ms>("rtt_ms"),
        field<&model::ServerFacts::proxied>("proxied"),
        field<&model::ServerFacts::cdn>("cdn"),
    });
};

template <>
struct Record<model::PackageTag> {
    static constexpr std::string_view name = "PackageTag";
    static constexpr auto fields = std::to_array<Field<model::PackageTag>>({
        field<&model::PackageTag::id>("id").required(),
        field<&model::PackageTag::name>("name").required(),
        field<&model::PackageTag::extract>("extract").required(),
        field<&model::PackageTag::delete_after>("delete_after").required(),
    });
};

template <>
struct Record<model::ZipPick> {
    static constexpr std::string_view name = "ZipPick";
    static constexpr auto fields = std::to_array<Field<model::ZipPick>>({
        field<&model::ZipPick::files>("files").required(),
        field<&model::ZipPick::done>("done").omit(Omit::WhenEmpty),
        field<&model::ZipPick::archive_size>("archive_size").omit(Omit::WhenAbsent),
    });
};

template <>
struct Record<model::GallerySpec> {
    static constexpr std::string_view name = "GallerySpec";
    static constexpr auto fields = std::to_array<Field<model::GallerySpec>>({
        field<&model::GallerySpec::limit>("limit"),
    });
};

template <>
struct Record<model::Claim> {
    static constexpr std::string_view name = "Claim";
    static constexpr auto fields = std::to_array<Field<model::Claim>>({
        field<&model::Claim::index>("index").required(),
        field<&model::Claim::path>("path").required(),
    });
};

template <>
struct Record<model::Ownership> {
    static constexpr std::string_view name = "Ownership";
    static constexpr auto fields = std::to_array<Field<model::Ownership>>({
        field<&model::Ownership::token>("token").required(),
        field<&model::Ownership::files>("files").required(),
    });
};

template <>
struct Record<model::TorrentSpec> {
    static constexpr std::string_view name = "TorrentSpec";
    static constexpr auto fields = std::to_array<Field<model::TorrentSpec>>({
        field<&model::TorrentSpec::hash>("hash").required(),
        field<&model::TorrentSpec::files>("files"),
        field<&model::TorrentSpec::folder>("folder").required(),
        field<&model::TorrentSpec::create_subfolder>("create_subfolder"),
        field<&model::TorrentSpec::ownership>("ownership"),
        field<&model::TorrentSpec::uploaded>("uploaded"),
        field<&model::TorrentSpec::seeded_secs>("seeded_secs"),
        field<&model::TorrentSpec::upload_limit>("upload_limit"),
        field<&model::TorrentSpec::in_order>("in_order"),
        field<&model::TorrentSpec::ends_first>("ends_first"),
        field<&model::TorrentSpec::public_list>("public_list"),
        field<&model::TorrentSpec::hash_v2>("hash_v2").omit(Omit::WhenAbsent),
    });
};

template <>
struct Record<model::VideoCut> {
    static constexpr std::string_view name = "Part";
    static constexpr auto fields = std::to_array<Field<model::VideoCut>>({
        field<&model::VideoCut::from>("from").required(),
        field<&model::VideoCut::to>("to").required(),
        field<&model::VideoCut::exact>("exact").omit(Omit::WhenFalse),
    });
};

template <>
struct Record<model::VideoSpec> {
    static constexpr std::string_view name = "VideoSpec";
    static constexpr auto fields = std::to_array<Field<model::VideoSpec>>({
        field<&model::VideoSpec::selector>("selector").required(),
        field<&model::VideoSpec::subs>("subs"),
        field<&model::VideoSpec::parts>("parts").omit(Omit::WhenEmpty),
        field<&model::VideoSpec::named>("named").omit(Omit::WhenFalse),
        field<&model::VideoSpec::chapter_files>("chapter_files").omit(Omit::WhenEmpty),
        field<&model::VideoSpec::duration>("duration").omit(Omit::WhenAbsent),
        field<&model::VideoSpec::part>("part").omit(Omit::WhenAbsent),
    });
};

template <>
struct Record<model::Item> {
    static constexpr std::string_view name = "Item";
    using I = model::Item;
    static constexpr auto fields = std::to_array<Field<I>>({
        field<&I::id>("id").required(),
        field<&I::url, model::codec::UrlCodec>("url").required(),
        field<&I::file_name>("file_name").required(),
        field<&I::dest>("dest").required(),
        field<&I::size>("size"),
        field<&I::downloaded>("downloaded").required(),
        field<&I::status>("status").required(),
        field<&I::category, model::codec::CategoryKindCodec>("category").required(),
        field<&I::description>("description").required(),
        field<&I::last_try>("last_try"),
        field<&I::error>("error"),
        field<&I::resumable>("resumable"),
        field<&I::checksum>("checksum"),
        field<&I::added>("added"),
        field<&I::finished>("finished").omit(Omit::WhenAbsent),
        field<&I::own_limit>("own_limit"),
        field<&I::video>("video"),
        field<&I::torrent>("torrent"),
        field<&I::gallery>("gallery").omit(Omit::WhenAbsent),
        field<&I::zip>("zip").omit(Omit::WhenAbsent),
        field<&I::log>("log"),
        field<&I::name_from_url>("name_from_url").omit(Omit::WhenFalse),
        field<&I::number_at_start>("number_at_start").omit(Omit::WhenFalse),
        field<&I::replace_file>("replace_file").omit(Omit::WhenAbsent),
        field<&I::package>("package").omit(Omit::WhenAbsent),
        field<&I::group>("group").omit(Omit::WhenAbsent),
        field<&I::server>("server").omit(Omit::WhenAbsent),
        field<&I::direct>("direct").omit(Omit::WhenFalse),
        field<&I::remote>("remote").omit(Omit::WhenAbsent),
        field<&I::rename_on_complete>("rename_on_complete").omit(Omit::WhenAbsent),
        field<&I::preexisting_folder>("preexisting_folder").omit(Omit::WhenFalse),
        field<&I::moved_away>("moved_away").omit(Omit::WhenFalse),
        field<&I::referer>("referer").omit(Omit::WhenAbsent),
        field<&I::page>("page").omit(Omit::WhenAbsent),
        field<&I::waits_for_address>("waits_for_address").omit(Omit::WhenFalse),
        field<&I::private_window>("private_window").omit(Omit::WhenFalse),
        field<&I::outside_only>("outside_only").omit(Omit::WhenFalse),
        field<&I::file_url, model::codec::Optional<model::codec::UrlCodec, std::string>>("file_url")
            .omit(Omit::WhenAbsent),
        field<&I::own>("own").omit(Omit::WhenEmpty),
        field<&I::written_files>("written_files").omit(Omit::WhenAbsent),
        field<&I::testing>("testing").omit(Omit::WhenFalse),
        field<&I::damaged>("damaged").omit(Omit::WhenFalse),
        field<&I::checksum_warning>("checksum_warning").omit(Omit::WhenAbsent),
        field<&I::move_from>("move_from").omit(Omit::WhenAbsent),
        field<&I::assistant>("assistant").omit(Omit::WhenFalse),
    });
};

}  // namespace kzo::json
