/*
 * Drives the gallery window's page from a typed address to an entry in the download list. While
 * gallery_check_due says so, the caller starts a check and records its slot with
 * note_gallery_check; take_gallery_results later moves finished installs and checks from their
 * slots into the page. An answer belongs to the address it was asked for, so editing the field
 * afterwards makes gallery_ready false again. gallery_decision then turns the fields into a fixed
 * choice, and add_gallery_download lists that choice and either starts or queues it.
 */
#include "app/core/view/video/gallery_page.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>

#include <charconv>
#include <system_error>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/command_context.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/helpers/install_failed_text.hpp"
#include "app/core/helpers/jobs.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/list/address_login.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/runs/gallery/gallery_folder.hpp"
#include "tools/video/site_addresses.hpp"

namespace kzo::app {

namespace {

// Text that does not parse as an address gives false, the same answer as an address with another
// scheme.
bool web_address(std::string_view text) {
    const std::optional<net::Url> url = net::Url::parse(text);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

}  // namespace

// The plain string is what remains after the three tests, so an alternative added to
// GalleryPageError needs its own branch here: std::get throws when the variant holds something
// else.
std::string gallery_page_error_text(const GalleryPageError& error) {
    if (const auto* install = std::get_if<InstallFailure>(&error))
        return install_failed_text("gallery-dl", *install);
    if (const auto* check = std::get_if<GalleryCheckFailure>(&error))
        return gallery_check_failure_text(*check);
    if (const auto* folder = std::get_if<JobFailure>(&error)) return job_failure_text(*folder);
    return std::get<std::string>(error);
}

GalleryPage new_gallery_page(std::string address, std::string folder) {
    GalleryPage page;
    page.address = std::move(address);
    page.folder = std::move(folder);
    return page;
}

// The one form of the address that the checks store and compare; a blank typed before or after it
// neither starts a new check nor makes an answer stale.
std::string gallery_address_text(const GalleryPage& page) {
    return std::string(platform::trim_unicode_space(page.address));
}

// A failed address is due again once kGalleryRecheckPause has passed since failed_at, while a
// different address does not wait for that pause.
bool gallery_check_due(const GalleryPage& page, std::chrono::steady_clock::time_point now) {
    const std::string address = gallery_address_text(page);
    if (!web_address(address)) return false;
    // Both levels of gallery_dl must be filled. The outer one is emptied when an install ends,
    // which holds checks back until the program has been looked up again.
    if (!page.gallery_dl || !*page.gallery_dl || page.check) return false;
    if (page.checked_address == address) return false;
    return page.failed_address != address || now - page.failed_at >= kGalleryRecheckPause;
}

// The rest of the pause after a failed check, for example 2 seconds when the pause is 5 and the
// failure is 3 old. At exactly zero it gives none, the same moment from which gallery_check_due
// lets the address through.
std::optional<std::chrono::steady_clock::duration> gallery_recheck_in(
    const GalleryPage& page, std::chrono::steady_clock::time_point now) {
    if (page.check || page.failed_address != gallery_address_text(page)) return std::nullopt;
    const auto left = page.failed_at + kGalleryRecheckPause - now;
    if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
    return left;
}

// Call this while the page still holds the address the check was started with: it is remembered
// here, because the field may be edited before the answer arrives.
void note_gallery_check(GalleryPage& page, std::shared_ptr<GalleryCheckSlot> slot) {
    page.check = std::move(slot);
    page.check_address = gallery_address_text(page);
    page.error.reset();
}

void take_gallery_results(GalleryPage& page, std::chrono::steady_clock::time_point now) {
    if (page.install) {
        if (auto done = page.install->get()) {
            page.install.reset();
            // Emptied after a failed install too, so the next step is a fresh lookup and not an
            // old answer.
            page.gallery_dl.reset();
            if (!*done) page.error = std::move(done->error());
        }
    }
    if (page.check) {
        if (auto answer = page.check->get()) {
            page.check.reset();
            if (*answer) {
                // An answer that the page is not readable also counts as checked: the address is
                // not asked about again, and gallery_ready stays false through `readable`.
                page.checked_address = page.check_address;
                page.readable = **answer;
                page.failed_address.reset();
            } else {
                page.checked_address.reset();
                page.error = std::move(answer->error());
                page.failed_address = page.check_address;
                // The pause before the next try runs from when the failure is taken here, not from
                // when the check itself ended.
                page.failed_at = now;
            }
        }
    }
}

// Before the first answer checked_address is empty, and an empty optional equals no string, so
// even a blank field is not ready.
bool gallery_ready(const GalleryPage& page) {
    return page.checked_address == gallery_address_text(page) && page.readable && !page.install &&
           !page.check;
}

// Signs, separators and digits outside ASCII are dropped rather than refused: "1,200" becomes
// "1200" and "-5" becomes "5".
std::string digits_only(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// The whole trimmed text must be one number above zero: " 25 " gives 25, while "", "0", "-1",
// "25a" and a value too big for 64 bits give none.
std::optional<std::uint64_t> gallery_limit(std::string_view text) {
    text = platform::trim_ascii_whitespace(text);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

// Only an address that does not parse gives none; whether the page was checked is not asked here,
// that is what gallery_ready is for.
std::optional<GalleryDecision> gallery_decision(const GalleryPage& page) {
    std::optional<net::Url> address = net::Url::parse(gallery_address_text(page));
    if (!address) return std::nullopt;
    GalleryDecision out{
        *address, {}, tools::gallery_folder_name(*address), gallery_limit(page.limit), page.start_now == 1};
    // Set after the rest because it builds on folder_name: the gallery gets a folder of its own
    // inside the chosen one.
    out.folder = expand_user_folder(platform::trim_unicode_space(page.folder)) / out.folder_name;
    return out;
}

// The address travels inside the window's name, behind the "gallery:" prefix; other text, and web
// addresses that are no gallery page, give none.
std::optional<WindowRequest> gallery_window_for(std::string_view address) {
    const std::string trimmed(platform::trim_unicode_space(address));
    const std::optional<net::Url> url = net::Url::parse(trimmed);
    if (!url || !web_address(trimmed) || !tools::is_gallery_page_address(*url)) return std::nullopt;
    // The gallery's helper is handed no login: one written in the address is dropped, never shown nor kept.
    AddressLogin split = split_address_login(trimmed);
    return named_window("gallery:" + (split.login ? std::move(split.url) : trimmed));
}

std::optional<std::filesystem::path> find_gallery_program() {
    const std::optional<std::filesystem::path> tools = tools::tools_dir();
    if (!tools) return std::nullopt;
    const std::optional<tools::Installed> found = tools::find_helper(*tools, tools::ToolKind::GalleryDl);
    if (!found) return std::nullopt;
    return found->exe;
}

void start_gallery_page_check(OwnedThreads& threads, std::string page, std::filesystem::path program,
                              std::shared_ptr<GalleryCheckSlot> slot) {
    start_gallery_check(threads, std::move(page), std::move(program), std::move(slot));
}

// False means nothing was started and this call puts nothing in the slot, so the caller must not
// wait on it.
bool start_gallery_install(platform::Runtime* runtime, engine::DownloadOptions options,
                           std::shared_ptr<GalleryInstallSlot> slot) {
    std::optional<tools::InstallContext> context = window_install_context(runtime, std::move(options));
    if (!context) return false;
    log::info("kzo_app::gallery", "installing gallery-dl");
    // The strand keeps the task's steps from running at the same time on several threads. Nobody
    // awaits the detached task, so the slot is its way to report back.
    asio::co_spawn(asio::make_strand(runtime->executor()),
                   install_gallery_dl_task(std::move(*context), std::move(slot)), asio::detached);
    return true;
}

std::uint64_t add_gallery_download(const Starter& st, const GalleryDecision& decision) {
    std::error_code ec;
    // Looked up before the download is added or started, since afterwards a folder made by the run
    // could not be told from one that was there before. A lookup error counts as not there.
    const bool existed = std::filesystem::is_directory(decision.folder, ec);
    NewDownload download{decision.address.serialize(),
                         decision.folder,
                         model::CategoryKind{},
                         {},
                         std::nullopt,
                         std::nullopt,
                         {},
                         SourceLabel::Gallery};
    // The name, the limit and the folder mark are set in the callback that add_to_list is given,
    // before the id is used to start or queue the entry.
    const std::uint64_t id = add_to_list(st.store, st.settings, std::move(download), [&](model::Item& item) {
        item.file_name = decision.folder_name;
        item.gallery = model::GallerySpec{decision.limit};
        item.preexisting_folder = existed;
    });
    log::info("kzo_app::gallery", "gallery added: " + std::to_string(id));
    if (decision.start_now)
        start_download(st, id, true);
    else
        queue_new_downloads(st.store, {id}, st.settings.now().queue_panel_later);
    return id;
}

}  // namespace kzo::app
