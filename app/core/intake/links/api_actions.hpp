#pragma once
// What the automation API and the remote control do to the list: act on downloads by id, add one download,
// and the answer lines of both.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/commands/add_downloads.hpp"
#include "engine/net/addresses/url.hpp"
#include "ipc/answers.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

struct DownloadFolders;
struct IntakeState;
struct Starter;
struct Tell;

struct SkippedId {
    std::string why;
    std::uint64_t id = 0;
    bool operator==(const SkippedId&) const = default;
};

struct ActionOutcome {
    std::vector<std::uint64_t> done;  // in the order acted on
    std::vector<SkippedId> skipped;   // in request order
    bool operator==(const ActionOutcome&) const = default;
};

struct AddedAnswer {
    std::optional<std::uint64_t> id;
    bool pending = false;
    bool operator==(const AddedAnswer&) const = default;
};

// "pause", "start", "remove" or "delete" (exact words) on each id in request order; an unknown word does
// nothing and is the error answer. Files of deleted downloads go to the deleter in one batch. Running
// downloads to remove are stopped, and the batch leaves once they have: the request's answer waits
// (`answer_after` of the intake).
std::expected<ActionOutcome, ipc::ErrorAnswer> api_download_action(IntakeState& intake, const Starter& st,
                                                                   const Tell& tell, std::string_view action,
                                                                   const std::vector<std::uint64_t>& ids);

std::string write_action_answer(const ActionOutcome& outcome);
std::string write_added_answer(const AddedAnswer& answer);

// The file name a local client proposed, made safe by the rule the engine applies to a server's name; none
// when it gave none or nothing of it is left (the address names the file then). A name with a folder part
// is refused. A phone's `name` is not read.
std::expected<std::optional<std::string>, RequestRefusal> proposed_file_name(const ipc::IpcRequest& request);

// Where a download asked for by a local client goes: its proposed name (proposed_file_name), its `dir`
// when it is a full path without "." or ".." parts, control characters (C0, DEL, C1) or direction marks,
// overrides and isolates, and for an assistant inside one of the download folders (a request naming either
// otherwise is refused), else the run's downloads folder, else the category's folder; the name fitted to
// the folder. Phones never choose: for a request `from_remote`,
// `name` and `dir` are not read.
std::expected<std::filesystem::path, RequestRefusal> request_destination(
    const std::optional<std::string>& downloads_folder_override, const model::Settings& settings,
    const std::filesystem::path& default_download_folder, const ipc::IpcRequest& request,
    const net::Url& address, const model::CategoryKind& category);

// Adds the request's download, started or queued with `later`; answers the new id, the existing one under
// the duplicate rule "show or resume", or the refusal. Checks stop at the first that fails; the folder is
// checked the same way for every kind of address, torrents too, before anything is queued.
// `login`: the user name and password given apart from the address, held by the running program only.
// `torrent_to_debrid_only`: a torrent may go only to a debrid account ("unsupported" when none takes it).
std::expected<AddedAnswer, RequestRefusal> add_requested_download(const Starter& st, const Tell& tell,
                                                                  const DownloadFolders& folders,
                                                                  ipc::IpcRequest request,
                                                                  std::optional<Login> login = std::nullopt,
                                                                  bool torrent_to_debrid_only = false);

// What add_requested_download would refuse in the request itself (its checksum, folder and name), whatever
// the list holds; none when it passes. A step that acts on the list first (a duplicate replaced) asks this.
std::optional<RequestRefusal> add_refusal(const std::optional<std::string>& downloads_folder_override,
                                          const model::Settings& settings,
                                          const std::filesystem::path& default_download_folder,
                                          const ipc::IpcRequest& request);

// The same as one answer line.
std::string check_add_request(const Starter& st, const Tell& tell, const DownloadFolders& folders,
                              ipc::IpcRequest request, std::optional<Login> login = std::nullopt);
// The same for the request's address as the intake read it (none: the text is no address). With a `login`,
// the address may still hold it: the list keeps the address without it.
std::string check_add_request(const Starter& st, const Tell& tell, const DownloadFolders& folders,
                              ipc::IpcRequest request, const std::optional<net::Url>& address,
                              std::optional<Login> login);

}  // namespace kzo::app
