#include "app/headless/request_intake.hpp"

#include <string_view>

#include "app/core/commands/start_download.hpp"
#include "app/core/shutdown.hpp"
#include "app/headless/headless_face.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/net/url.hpp"
#include "ipc/answers.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"

namespace kzo::headless {

namespace fs = std::filesystem;

namespace {

std::unexpected<app::RequestRefusal> refuse(std::string code, std::string message) {
    return std::unexpected(app::RequestRefusal{std::move(code), std::move(message)});
}

// A folder from outside must say where it is without walking around: no relative form, no "." or "..".
bool plain_absolute_folder(const fs::path& folder) {
    if (!folder.is_absolute()) return false;
    for (const fs::path& part : folder.relative_path())
        if (part == "." || part == "..") return false;
    return true;
}

app::SourceLabel source_of(const ipc::IpcRequest& request) {
    std::string text = app::request_source(request);
    if (text == "from a paired device") return app::SourceLabel::PairedDevice;
    if (text == "from the browser") return app::SourceLabel::Browser;
    return app::SourceLabel::CommandLine;
}

}  // namespace

std::expected<fs::path, app::RequestRefusal> request_destination(const app::AppCore& core,
                                                                 const ipc::IpcRequest& request,
                                                                 const std::string& url) {
    std::string name;
    if (request.name && !platform::trim_unicode_space(*request.name).empty()) {
        // A name is one file name: any folder part in it would lead out of the folder meant for it.
        name = engine::safe_file_name_or_empty(*request.name);
        if (name.empty() || name != *request.name)
            return refuse("bad-request", "the file name must be a plain file name, without folders");
    } else {
        name = engine::file_name_for(url);
    }
    fs::path folder;
    if (request.dir && !platform::trim_unicode_space(*request.dir).empty()) {
        folder = fs::path(*request.dir);
        if (!plain_absolute_folder(folder))
            return refuse("bad-request", "the folder must be a full path without \".\" or \"..\" parts");
    } else if (core.downloads_folder_override_on && core.downloads_folder_override) {
        folder = fs::path(*core.downloads_folder_override);
    } else {
        model::CategoryKind category =
            core.seams.category_for_file_name ? core.seams.category_for_file_name(name) : model::CategoryKind{};
        if (core.settings.one_folder) category = model::CategoryKind{};
        folder = app::category_save_folder(core.settings, category, core.default_download_folder);
    }
    return folder / engine::fitted_name(folder, name);
}

std::expected<std::uint64_t, app::RequestRefusal> take_download_request(app::AppCore& core,
                                                                        ipc::IpcRequest request) {
    if (!request.url) return refuse("bad-request", "no address");
    std::string url(platform::trim_ascii_whitespace(*request.url));
    auto parsed = net::Url::parse(url);
    if (!parsed || !engine::is_supported_scheme(parsed->scheme()))
        return refuse("bad-request", app::not_an_address_text(url));
    if (auto checksum = app::request_checksum(request); !checksum) return std::unexpected(checksum.error());
    auto dest = request_destination(core, request, url);
    if (!dest) return std::unexpected(dest.error());

    model::CategoryKind category = core.seams.category_for_file_name
                                       ? core.seams.category_for_file_name(dest->filename().string())
                                       : model::CategoryKind{};
    const bool later = request.later;
    const app::SourceLabel source = source_of(request);
    const std::string source_text = app::request_source(request);
    const std::optional<std::uint64_t> size = request.size;
    app::NewDownload download{url, *dest, category, {}, size, std::nullopt, std::move(request), source};
    const std::uint64_t id = app::add_to_list(core, std::move(download));
    log::info(kHeadlessLogTarget, "download " + std::to_string(id) + " handed in " + source_text + ": " + url);
    if (later)
        app::queue_new_downloads(core, {id}, false);
    else
        app::start_download(core, id, false);
    return id;
}

bool take_requests(app::AppCore& core) {
    bool changed = false;
    if (!core.requests) return false;
    for (ipc::IpcItem& item : core.requests.drain()) {
        // Its connection has answered "timeout" already: carrying it out now would contradict that.
        if (item.expired()) continue;
        std::optional<std::string> answer;
        if (item.request.url) {
            auto taken = take_download_request(core, item.request);
            if (taken) {
                changed = true;
                answer = "ok";
            } else {
                log::warn(kHeadlessLogTarget, "request refused: " + taken.error().message);
                answer = ipc::write_error_json(taken.error().message, taken.error().code);
            }
        } else if (item.is_query()) {
            answer = ipc::write_error_json("this request is not served without a window yet", "unsupported");
        }
        if (item.reply && answer) (void)item.reply->send(std::move(*answer));
    }
    return changed;
}

}  // namespace kzo::headless
