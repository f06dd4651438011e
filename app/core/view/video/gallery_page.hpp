#pragma once
// The "Download a gallery" window's record and its rules, apart from its drawing: when the page address is
// checked with gallery-dl (http and https only, one check at a time, a failed one tried again only for a
// changed address or after a pause), what the finished check and install leave in the record, when the
// gallery may be added, and what adding it makes of the fields. The window owns the record on its thread;
// the check thread and the install task share only their slots with it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/core/ports/window_request.hpp"
#include "app/core/view/jobs/helpers_window_rows.hpp"
#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/jobs/window_job_failures.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

struct Starter;  // command_parts.hpp
// The jobs' result slots (app/core/helpers/jobs.hpp), named here only.
template <class T>
class ResultSlot;
struct GalleryCheckSlot;

using GalleryInstallSlot = ResultSlot<std::expected<tools::Installed, InstallFailure>>;

// What the error row says, kept as it came and worded as the window draws: gallery-dl's install failed,
// its check gave no answer, the save folder's check could not run (`folder_check_failure`), or words shown
// as they are.
using GalleryPageError = std::variant<InstallFailure, GalleryCheckFailure, std::string, JobFailure>;
// In the interface language.
std::string gallery_page_error_text(const GalleryPageError& error);

// After a failed check the same address waits this long before it is checked again.
inline constexpr std::chrono::seconds kGalleryRecheckPause{10};

struct GalleryPage {
    std::string address;
    std::string folder;  // as shown
    std::string limit;   // digits only
    std::optional<std::string> checked_address;
    bool readable = false;
    std::optional<GalleryPageError> error;
    // gallery-dl's program: not looked up yet (absent), not found (empty inside), found.
    std::optional<std::optional<std::filesystem::path>> gallery_dl;
    std::shared_ptr<HelpersView> helpers_probe;  // the look-up off the window thread, until it answers
    std::shared_ptr<GalleryInstallSlot> install;
    std::shared_ptr<GalleryCheckSlot> check;
    std::string check_address;  // what the running check looks at
    // The last check that failed: its address and when its answer was taken.
    std::optional<std::string> failed_address;
    std::chrono::steady_clock::time_point failed_at{};
    std::uint8_t start_now = 2;  // 1 Download Now, 0 Later, 2 not chosen
};

GalleryPage new_gallery_page(std::string address, std::string folder);

// The address as checked and added: without surrounding white space.
std::string gallery_address_text(const GalleryPage& page);
// Whether a check is to start now: an http(s) address, gallery-dl found, none running, not checked yet, and
// not the address that failed less than the pause ago.
bool gallery_check_due(const GalleryPage& page, std::chrono::steady_clock::time_point now);
// How long the address that failed its check waits yet; none when it does not wait.
std::optional<std::chrono::steady_clock::duration> gallery_recheck_in(
    const GalleryPage& page, std::chrono::steady_clock::time_point now);
// Marks the check started for the page's address (the error row is cleared).
void note_gallery_check(GalleryPage& page, std::shared_ptr<GalleryCheckSlot> slot);
// Takes what the finished install and check left in their slots: an install sends gallery-dl to be looked
// up again (its failure said in the error row); a check's answer counts for the address it looked at, its
// failure stays in the error row and paces the next check.
void take_gallery_results(GalleryPage& page, std::chrono::steady_clock::time_point now);
// The gallery may be added: its address checked readable and nothing running.
bool gallery_ready(const GalleryPage& page);
// Only the ASCII digits of a text.
std::string digits_only(std::string_view text);
// The files-at-most text as a limit: none for an empty text, 0, letters or a number past 64 bits.
std::optional<std::uint64_t> gallery_limit(std::string_view text);

// What adding the gallery makes of the window's fields.
struct GalleryDecision {
    net::Url address;
    std::filesystem::path folder;  // the save folder with the gallery's own folder in it
    std::string folder_name;
    std::optional<std::uint64_t> limit;
    bool start_now = false;
    bool operator==(const GalleryDecision&) const = default;
};
// None when the address does not read (the window then closes without adding).
std::optional<GalleryDecision> gallery_decision(const GalleryPage& page);

// An address typed in Add URL that is a picture gallery's page opens the gallery window on it (by the
// window-by-name request "gallery:" and the address); none for any other address.
std::optional<WindowRequest> gallery_window_for(std::string_view address);

// gallery-dl as a gallery download runs it: the tools folder's copy, else the system's; none when missing.
std::optional<std::filesystem::path> find_gallery_program();
// Asks gallery-dl on a thread of `threads`, joined at shutdown, whether it can read the page
// (start_gallery_check).
void start_gallery_page_check(OwnedThreads& threads, std::string page, std::filesystem::path program,
                              std::shared_ptr<GalleryCheckSlot> slot);
// Starts gallery-dl's install into the tools folder on the runtime, over `options` (the downloads' options
// of the core's network record); false without a tools folder or a runtime.
bool start_gallery_install(platform::Runtime* runtime, engine::DownloadOptions options,
                           std::shared_ptr<GalleryInstallSlot> slot);

// Adds the gallery download (its folder noted as there before when it was), then starts it or queues it as
// "Later" does; the new id.
std::uint64_t add_gallery_download(const Starter& st, const GalleryDecision& decision);

}  // namespace kzo::app
