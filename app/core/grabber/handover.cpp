/*
 * Turns the answers of the link grabber and the batch window into entries of the download list.
 * For each link or address it picks a folder, makes it where the base is there, fits the file name
 * to it and adds the download; the queue is told once, after all are added. Links of one package,
 * and the addresses of a batch of two or more, share a group numbered by the first download's id.
 * Magnets go to the torrent port instead and get no id here.
 */
#include "app/core/grabber/handover.hpp"

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/links/links.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "model/secrets.hpp"
#include "model/settings_file/settings_secrets.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// The package's folder and the link's sub-folders are made here; a base whose own parent is missing (a drive
// or share not there) is left for the download to report.
void make_folder(const fs::path& base, const fs::path& folder) {
    std::error_code ec;
    // With base D:/Downloads/Set, an existing D:/Downloads is enough for the folder to be made; if
    // both are missing nothing is created. The error code keeps these calls from throwing.
    if (!fs::is_directory(base, ec) && !fs::is_directory(base.parent_path(), ec)) return;
    fs::create_directories(folder, ec);
}

bool is_below(const fs::path& path, const fs::path& folder) {
    // Compares the paths as text, without touching the disk. Against /d/General, /d/General/Set
    // gives "Set" and counts as below, /d/Other gives "../Other" and doesn't. The folder itself
    // gives "." and counts; paths with different roots give an empty result and don't.
    const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

model::CategoryKind category_for(SystemPort& system, std::string_view name) {
    return system.category_for_file_name(name).value_or(model::CategoryKind{});
}

std::uint64_t add_link(const Store& store, const SettingsDoor& settings, const GrabberState& state,
                       const GrabberLink& link, const GrabberPackage& package, std::uint64_t group) {
    std::string folder_text(platform::trim_unicode_space(package.folder));
    // With the one-folder setting the category no longer picks the folder, though the download
    // still keeps its category. A folder typed for the package goes before both.
    model::CategoryKind folder_of = settings.now().one_folder ? model::CategoryKind{} : link.category;
    fs::path base =
        folder_text.empty() ? grabber_category_folder(state.categories, folder_of) : fs::path(folder_text);
    fs::path folder = link_folder(base, link.offer.subfolders);
    // A listed folder's package sits some folders below the General folder: that one decides whether the
    // drive is there, so the package's new folders are made.
    const fs::path general = grabber_category_folder(state.categories, model::CategoryKind{});
    make_folder(is_below(base, general) ? general : base, folder);
    NewDownload download;
    download.url = link.address.serialize();
    // The name is fitted to the final folder, sub-folders included, so it has to come after
    // link_folder.
    download.dest = folder / engine::fitted_name(folder, link.name);
    download.category = link.category;
    download.size = link.size;
    download.source = SourceLabel::LinkGrabber;
    download.request.referer = link.offer.referer;
    download.request.user_agent = link.offer.user_agent;
    download.request.cookies = link.offer.cookie;
    download.request.is_private = link.offer.private_window;
    return add_to_list(store, settings, std::move(download), [&](model::Item& item) {
        // An offered file name is kept as given; without one the item is marked as named from its
        // address.
        item.name_from_url = !link.offer.file_name.has_value();
        item.outside_only = link.offer.outside_only;
        // An offered checksum replaces the item's; without one the item keeps what add_to_list
        // gave it.
        item.checksum = link.offer.checksum ? link.offer.checksum : item.checksum;
        // Archives are marked for deletion only when they are also to be extracted. For the
        // package's first download group is still 0 here; hand_over_grabber puts the real number
        // in afterwards.
        item.package = model::PackageTag{group, package.name, package.extract,
                                         package.extract && package.delete_archives};
        item.group = group;
    });
}

// A magnet is no file to fetch: the torrent side looks it up and adds it, started or queued as asked.
void hand_magnet_to_torrents(TorrentPort& torrents, const GrabberLink& link, const GrabberPackage& package,
                             bool start) {
    TorrentRequest torrent;
    torrent.magnet = link.address.serialize();
    std::string folder(platform::trim_unicode_space(package.folder));
    // A blank folder is left unset in the request, not passed on as an empty path.
    if (!folder.empty()) torrent.folder = fs::path(folder);
    torrent.later = !start;
    torrent.show_failure = true;
    (void)torrents.add_torrent_request(std::move(torrent));
}

}  // namespace

fs::path link_folder(const fs::path& base, const std::vector<std::string>& subfolders) {
    fs::path folder = base;
    for (const std::string& name : subfolders) {
        std::string safe = engine::safe_file_name_or_empty(name);
        // A name that is empty, "." or ".." once cleaned is skipped, so each joined part goes
        // down: parts "a", "..", "b" give base/a/b.
        if (safe.empty() || safe == "." || safe == "..") continue;
        folder /= safe;
    }
    return folder;
}

std::vector<std::uint64_t> hand_over_grabber(const Store& store, const SettingsDoor& settings,
                                             const CorePorts& ports, const Tell& tell,
                                             const GrabberState& state, bool start) {
    std::vector<std::uint64_t> ids;
    // Going package by package keeps a package's downloads next to each other in ids, and so in
    // the order they are queued.
    for (std::size_t p = 0; p < state.packages.size(); ++p) {
        std::optional<std::uint64_t> group;
        for (const GrabberLink& link : state.links) {
            if (link.package_index != p || !link.ticked) continue;
            // A link hidden by the page filters may still be ticked; it is left out, since the
            // user can't see it in the list.
            if (is_hidden_link(link, state.hide_pages, state.hide_page_images)) continue;
            if (link.magnet) {
                hand_magnet_to_torrents(*ports.torrents, link, state.packages[p], start);
                // A magnet adds no id and can't name the group, so a package of magnets alone gets
                // no group and stores no password.
                continue;
            }
            std::uint64_t id = add_link(store, settings, state, link, state.packages[p], group.value_or(0));
            if (!group) {
                // The first download of the package names its group.
                group = id;
                // The id is known only after the add, so the first item is corrected here. With
                // ids 41, 42 and 43, item 41 is added with group 0 and edited to 41, and the other
                // two are added with 41 at once.
                store.list.edit(id, [id](model::Item& item) {
                    item.group = id;
                    if (item.package) item.package->id = id;
                });
            }
            ids.push_back(id);
        }
        // The archive password goes to the credential store under the package, never into the list.
        if (group && !state.packages[p].password.empty())
            if (auto handle = model::keychain_handle())
                model::keep_package_password(*handle, *group, state.packages[p].password);
    }
    // With nothing but magnets there is nothing to queue or run; each was already told to start or
    // wait.
    if (ids.empty()) return ids;
    queue_new_downloads(store, ids, false);
    // Runs after the queueing, so the new downloads are in the queue when it starts.
    if (start) start_queue_downloads(store, settings.now(), ports, tell, 0);
    return ids;
}

std::vector<std::uint64_t> finish_batch(const Store& store, const SettingsDoor& settings, SystemPort& system,
                                        const std::vector<std::string>& addresses,
                                        const std::optional<Login>& login, std::string_view folder_text,
                                        const fs::path& default_folder) {
    std::string folder(platform::trim_unicode_space(folder_text));
    // Built from the current settings and the default folder, because a batch has no grabber state
    // to take its categories from.
    GrabberCategories categories{settings.current, default_folder};
    std::vector<std::uint64_t> ids;
    for (const std::string& address : addresses) {
        // The name comes from the address alone, without asking the server; the item is marked
        // name_from_url for that reason.
        std::string name = engine::file_name_for(address);
        model::CategoryKind category = category_for(system, name);
        // A typed folder reads as the window shows folders: relative ones under the profile folder.
        fs::path dir = !folder.empty()
                           ? expand_user_folder(folder)
                           : grabber_category_folder(
                                 categories, settings.now().one_folder ? model::CategoryKind{} : category);
        // Base and folder are the same here, so a missing folder is made only when its parent
        // exists.
        make_folder(dir, dir);
        NewDownload download;
        download.url = address;
        download.dest = dir / engine::fitted_name(dir, name);
        download.category = category;
        download.login = login;
        download.source = SourceLabel::Batch;
        std::uint64_t id = add_to_list(store, settings, std::move(download), [](model::Item& item) {
            item.name_from_url = true;
            item.number_at_start = true;
        });
        ids.push_back(id);
    }
    // Grouped after the loop, when the first id is known. A single address stays without a group.
    if (ids.size() >= 2)
        for (std::uint64_t id : ids)
            store.list.edit(id, [&ids](model::Item& item) { item.group = ids.front(); });
    if (!ids.empty()) queue_new_downloads(store, ids, settings.now().queue_panel_batch);
    return ids;
}

}  // namespace kzo::app
