#include "app/core/intake/handoffs/properties_change.hpp"

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/intake/handoffs/new_address.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.lexically_normal().native() == b.lexically_normal().native() ||
           (a / "").lexically_normal() == (b / "").lexically_normal();
}

void note_routing(const PropertiesContext& ctx, model::Item& item, DirectChoice direct) {
    item.direct = direct == DirectChoice::Directly;
    add_log_line(item,
                 i18n::translate(item.direct ? "Set to download directly, not through the debrid account"
                                             : "Set to download through the debrid account"),
                 ctx.clock);
}

std::optional<StatusChange> take_address(const PropertiesContext& ctx, model::Item& item,
                                         const net::Url& address) {
    const std::string host = address.host().empty() ? std::string("?") : address.host();
    add_log_line(item,
                 i18n::format_named(i18n::translate("Address changed to {host}"),
                                    {{"host", i18n::isolate_text(i18n::kLri, host)}}),
                 ctx.clock);
    return set_download_address(item, address.serialize());
}

}  // namespace

PropertiesContext properties_context(const Store& store, TorrentPort& torrents, const Tell& tell,
                                     const ListSaving& saving) {
    // The window model calls the steps after this returns: they hold copies of the parts.
    return PropertiesContext{
        store.list,
        store.commands.starting.memory,
        *store.clock,
        *store.jobs.paths,
        [store, &torrents, tell, saving](std::uint64_t id, std::filesystem::path target) {
            move_rename(store, torrents, tell, saving, id, std::move(target));
        },
        [store](const std::filesystem::path& save_path, std::string url) {
            note_written_save_paths(store.list, store.jobs);
            store.jobs.side_files.submit(*store.jobs.deleter, save_path, [save_path, url = std::move(url)] {
                update_resume_address(save_path, url);
            });
        }};
}

void apply_properties(const PropertiesContext& ctx, PropertiesChange change) {
    const model::Item* item = ctx.list.find_item(change.id);
    if (item == nullptr) return;
    if (change.sign_in)
        ctx.memory[item->id].login = std::move(change.sign_in);
    else if (auto it = ctx.memory.find(item->id); it != ctx.memory.end())
        it->second.login.reset();
    const bool routing = change.direct != DirectChoice::Unchanged;
    ctx.list.live_side.at(item->id).referer = change.referer;
    std::optional<StatusChange> status;
    ctx.list.edit(item->id, [&](model::Item& held) {
        held.description = std::move(change.description);
        held.referer = change.referer;
        if (routing) note_routing(ctx, held, change.direct);
        if (change.request) {
            held.own = std::move(*change.request);
            add_log_line(held, i18n::translate("Connection settings changed"), ctx.clock);
        }
        if (change.address) status = take_address(ctx, held, *change.address);
    });
    if (status) ctx.list.set_status(item->id, *status);
    std::optional<std::filesystem::path> target;
    if (change.folder && !same_folder(item->dest.parent_path(), *change.folder))
        target = engine::unique_path_in(ctx.paths, *change.folder, item->file_name);
    // The side file names the address a resume goes on from; a run still writing the file goes first.
    if ((routing || change.address) && !item->dest.empty()) ctx.rewrite_resume(item->dest, item->url);
    if (target) ctx.move(item->id, std::move(*target));
}

}  // namespace kzo::app
