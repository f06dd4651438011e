#pragma once
// A link clicked again in the browser for a download that waits for a new address: the download takes it
// and goes on from its part file instead of a second download starting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/list/status_change.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"

namespace kzo::app {

struct Starter;

// What a waiting download is compared with.
struct AddressCandidate {
    std::optional<std::uint64_t> size;       // the request's, when it knows it
    std::optional<std::string> domain;       // registrable domain of the new address
    std::string file_name;                   // the name expected for the new link (safe)
    std::optional<std::string> page_domain;  // registrable domain of the request's page
    std::string url;                         // the new address
};

struct AddressMatch {
    int score = 0;  // 2 when both sizes were known and equal
    std::uint64_t id = 0;
};

// Whether the request may take a waiting download's place: from the browser, not from a phone or a private
// window, and without POST data.
bool may_take_waiting_address(const ipc::IpcRequest& request);

// The candidate for a browser request; none when the request may not take a waiting download's place.
std::optional<AddressCandidate> new_address_candidate(std::string_view url, const ipc::IpcRequest& request);

// Whether `download` (not running, as `running` says) may take the candidate's address.
std::optional<AddressMatch> download_matches_new_address(const AddressCandidate& candidate,
                                                         const model::Item& download, bool running);

// The download's address becomes `url`: the error and the wait end. A failed download is to be Stopped:
// the change for the list's set_status.
[[nodiscard]] std::optional<StatusChange> set_download_address(model::Item& download, const std::string& url);

// Rewrites the address in the resume side file of `target`; a missing or unreadable one is left alone.
void update_resume_address(const std::filesystem::path& target, const std::string& url);

// True when a waiting download took the address (and was resumed from its part file); the caller then
// drops the request.
bool take_new_address(const Starter& st, const std::string& url, const ipc::IpcRequest& request);

}  // namespace kzo::app
