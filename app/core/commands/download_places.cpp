#include "app/core/commands/download_places.hpp"

#include <algorithm>

#include "app/core/view/categories/categories.hpp"
#include "app/core/view/list/list_state.hpp"
#include "engine/paths/inside.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::places";

RequestRefusal bad_request(std::string message) {
    return RequestRefusal{"bad-request", std::move(message)};
}

// A folder from outside is written to the list and shown as it is: a control character (C0, DEL, C1) or a
// direction mark, override or isolate would make it read as another folder than the one written to.
bool has_hidden_characters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const platform::CodePoint cp = platform::next_code_point(text, i);
        i += cp.length;
        const char32_t c = cp.value;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return true;
    }
    return false;
}

// A folder from outside must say where it is without walking around: no relative form, no "." or "..".
bool plain_absolute_folder(const fs::path& folder) {
    if (!folder.is_absolute()) return false;
    for (const fs::path& part : folder.relative_path())
        if (part == "." || part == "..") return false;
    return true;
}

}  // namespace

std::vector<fs::path> download_roots(const DownloadFolders& folders, const model::Settings& settings) {
    std::vector<fs::path> roots{folders.default_download_folder};
    if (folders.downloads_folder_override) roots.emplace_back(*folders.downloads_folder_override);
    for (const model::CategoryKind& category : category_choices(settings))
        roots.push_back(category_folder(settings, category, folders.default_download_folder));
    return roots;
}

std::optional<RequestRefusal> folder_refusal(std::string_view text, bool confined,
                                             const DownloadFolders& folders,
                                             const model::Settings& settings) {
    if (has_hidden_characters(text))
        return bad_request("the folder must not contain NUL or other control characters");
    const fs::path folder(text);
    if (!plain_absolute_folder(folder))
        return bad_request("the folder must be a full path without \".\" or \"..\" parts");
    // An assistant may be steered by the pages it reads: its folder, links resolved, must lie inside one of
    // the folders the user downloads to, so no add can write into the start-up folder or the like.
    if (confined && !engine::resolves_inside(folder, download_roots(folders, settings)))
        return bad_request("the folder must lie inside one of the app's download folders");
    return std::nullopt;
}

std::optional<RequestRefusal> file_name_refusal(std::string_view name) {
    // Which file a name with a folder part meant is not known; its last part may be another one.
    if (name.find_first_of("/\\") != std::string_view::npos)
        return bad_request("the file name must be a plain file name, without folders");
    return std::nullopt;
}

std::optional<RequestRefusal> item_place_refusal(const model::Item& item, bool confined,
                                                 const DownloadFolders& folders,
                                                 const model::Settings& settings) {
    if (item.dest.empty()) return std::nullopt;
    // The file's own name climbing ("..") is a folder part as much as a slash is.
    const fs::path own = item.dest.filename();
    if (own == "." || own == "..")
        return bad_request("the folder must be a full path without \".\" or \"..\" parts");
    if (auto folder = folder_refusal(item.dest.parent_path().native(), confined, folders, settings))
        return folder;
    return file_name_refusal(item.file_name);
}

std::string place_refusal_text(const RequestRefusal& refusal) {
    return std::string(i18n::translate(refusal.message));
}

void hold_unsafe_places(ListState& list, const DownloadFolders& folders, const model::Settings& settings) {
    std::vector<std::pair<std::uint64_t, RequestRefusal>> held;
    for (const model::Item& item : list.items()) {
        if (item.status == model::DownloadStatus::Complete) continue;
        if (auto refused = item_place_refusal(item, item.assistant, folders, settings))
            held.emplace_back(item.id, *refused);
    }
    for (const auto& [id, refused] : held) {
        log::warn(kLogTarget, "list: download " + std::to_string(id) + " is not started: " + refused.message);
        list.set_status(id, model::DownloadStatus::Error, place_refusal_text(refused));
    }
}

}  // namespace kzo::app
