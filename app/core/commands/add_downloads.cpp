/*
 * Builds download records and places them in the list or a queue. Adding takes an id, fills the
 * item from the request, keeps the login and request in the commands' memory under that id, and
 * moves the item into the list last. Queueing is a separate step that takes the returned ids.
 */
#include "app/core/commands/add_downloads.hpp"

#include "app/core/commands/command_context.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::optional<std::string> non_empty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

model::Item new_item(std::uint64_t id, std::string url, std::filesystem::path dest,
                     model::CategoryKind category, const platform::Clock& clock) {
    model::Item item;
    item.id = id;
    item.url = std::move(url);
    // Has to be read before dest is moved from on the next line.
    item.file_name = platform::lossy_utf8(dest.filename().native());
    item.dest = std::move(dest);
    item.category = category;
    item.added = model::time_text(clock.system_now());
    return item;
}

std::expected<std::optional<model::Hash>, RequestRefusal> request_checksum(const ipc::IpcRequest& request) {
    if (!request.checksum) return std::nullopt;
    if (auto hash = engine::parse_checksum(*request.checksum)) return hash;
    return std::unexpected(RequestRefusal{"bad-request",
                                          "not a readable checksum (hex MD5, SHA-1, SHA-256, SHA-512 or "
                                          "CRC32, optionally named \"sha256:…\")"});
}

std::uint64_t add_to_list(const Store& store, const SettingsDoor& settings, NewDownload download,
                          const std::function<void(model::Item&)>& shape) {
    const std::uint64_t id = store.list.take_next_id();
    model::Item item = new_item(id, download.url, std::move(download.dest), download.category, *store.clock);
    add_log_entry(item, added_line(download.source), *store.clock);
    item.description = std::move(download.description);
    item.size = download.size;
    auto checksum = request_checksum(download.request);
    // An unreadable checksum leaves the item without one and its refusal is dropped here, so a
    // caller that wants to report it must call request_checksum itself.
    if (checksum && *checksum) item.checksum = **checksum;
    item.direct = download.request.size.has_value() || download.request.mime.has_value();
    item.referer = non_empty(download.request.referer);
    item.page = non_empty(download.request.page_url);
    item.private_window = download.request.is_private;

    ItemMemory& memory = store.commands.starting.memory[id];
    memory = ItemMemory{};
    memory.login = std::move(download.login);
    // The request is moved away here, so whatever the item needs from it has to be copied above.
    memory.request = std::move(download.request);

    if (shape) shape(item);
    // Read after shape, which may change the flag, and before the item is moved into the list.
    const bool private_window = item.private_window;
    store.list.add_item(std::move(item));

    if (private_window) {
        // The list marked it for this run only: the list file leaves it out unless the settings keep it.
        const bool keep = settings.now().keep_private_list;
        log::info("kzo_app::app", "download " + std::to_string(id) +
                                      " from a private window: " + (keep ? "kept" : "memory only"));
        if (!settings.now().private_notice_shown) {
            change_settings(settings, [&](model::Settings& s) { s.private_notice_shown = true; });
            // With the list not kept there is nothing to turn off, so no notice.
            if (keep) {
                store.commands.starting.private_notice_asked = true;
            }
        }
    }
    return id;
}

void queue_new_downloads(const Store& store, const std::vector<std::uint64_t>& ids, bool ask) {
    if (ids.empty()) return;
    // A choice still pending is not overwritten: the new ids then go to the first queue even when
    // ask is true.
    const bool asked = ask && !store.commands.starting.queue_pick;
    if (asked) {
        PendingQueuePick pick;
        pick.ids = ids;
        for (const model::Queue& queue : store.list.queues()) {
            pick.names.push_back(queue.name);
            pick.icons.emplace_back(queue.sync ? "folder_link" : "folder");
        }
        store.commands.starting.queue_pick = std::move(pick);
    }
    // Asked or not, the new downloads make a change the journal does not take.
    store.list.edit_queues([&](std::vector<model::Queue>& queues) {
        // Without queues the ids join none. Otherwise they go to the end in the given order: a
        // first queue of 4, 7 with new ids 9, 10 becomes 4, 7, 9, 10.
        if (asked || queues.empty()) return;
        auto& first = queues.front().items;
        first.insert(first.end(), ids.begin(), ids.end());
    });
}

bool folder_has_entries(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    // The error code keeps a missing or unreadable folder from throwing; it counts as having no
    // entries.
    if (ec) return false;
    return it != std::filesystem::directory_iterator{};
}

}  // namespace kzo::app
