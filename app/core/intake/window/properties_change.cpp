/*
 * Carries a download's properties from the list to the window's form, from the form to a change
 * record, and from the record back into the list. The form is refreshed from the run while the
 * window is open. On OK, the address, routing and own settings enter the record only if they
 * differ, while description, referer and login are carried every time. Applying edits the item
 * first, then sets the status, rewrites the resume side file and moves the file last.
 */
#include "app/core/intake/window/properties_change.hpp"

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/intake/window/new_address.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::optional<std::string> trimmed_or_none(std::string_view text) {
    const std::string_view t = platform::trim_unicode_space(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Compares the text only, without the disk, so links are not followed. The second test evens out a
// trailing separator: "/a/b" and "/a/b/" both become "/a/b/".
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.lexically_normal().native() == b.lexically_normal().native() ||
           (a / "").lexically_normal() == (b / "").lexically_normal();
}

// The caller must rule out Unchanged first, as it would be taken here for going through the debrid
// account.
void note_routing(const PropertiesContext& ctx, model::Item& item, DirectChoice direct) {
    item.direct = direct == DirectChoice::Directly;
    add_log_line(item,
                 i18n::translate(item.direct ? "Set to download directly, not through the debrid account"
                                             : "Set to download through the debrid account"),
                 ctx.clock);
}

// The log line names just the host, or "?" without one, so the rest of the address stays out of
// the log. The status change is handed back for the caller to set once its edit is over.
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

std::string shown_address(const model::Item& item, const RunFacts& run) {
    if (!item.video) return item.url;
    if (run.live_run && run.snapshot && run.snapshot->current_url && !run.snapshot->current_url->empty())
        return *run.snapshot->current_url;
    if (item.file_url && !item.file_url->empty()) return *item.file_url;
    return item.url;
}

PropertiesForm properties_form_of(const model::Item& item, const std::optional<Login>& login,
                                  const RunFacts& run) {
    PropertiesForm form;
    form.address = shown_address(item, run);
    // Decided by comparing, not by the kind of download: a video whose shown address equals its
    // stored one is not derived.
    form.address_derived = form.address != item.url;
    form.description = item.description;
    form.referer = run.request_referer.value_or(item.referer.value_or(std::string()));
    if (login) {
        form.login = login->user;
        form.password = login->password;
    }
    form.request = item.own;
    form.id = item.id;
    form.direct = item.direct;
    return form;
}

void follow_live_address(PropertiesForm& form, const model::Item& item, const RunFacts& run) {
    // Any other form is left alone, so text being typed is not overwritten between frames. A
    // running video passes even when not derived, because its run may report a file address later.
    if (!form.address_derived && !(item.video && run.live_run)) return;
    std::string live = shown_address(item, run);
    form.address_derived = live != item.url;
    if (form.address_derived) form.address = std::move(live);
}

bool address_editable(const model::Item& item, bool running, bool derived) {
    return item.status != model::DownloadStatus::Complete && !running && !item.move_from && !derived &&
           !item.torrent;
}

bool address_acceptable(std::string_view text, bool editable) {
    if (!editable) return true;
    const auto parsed = net::Url::parse(platform::trim_unicode_space(text));
    return parsed && engine::is_supported_scheme(parsed->scheme());
}

PropertiesChange properties_change_from(PropertiesForm form, const model::Item& item, bool running) {
    PropertiesChange change;
    // Asked again at OK, since a run may have started while the window was open; the typed address
    // is then left out of the record. A derived address is left out too, so a run's address does
    // not replace the stored one.
    if (address_editable(item, running, form.address_derived)) {
        auto parsed = net::Url::parse(platform::trim_unicode_space(form.address));
        if (parsed && engine::is_supported_scheme(parsed->scheme()) && parsed->serialize() != item.url)
            change.address = std::move(*parsed);
    }
    change.description = std::move(form.description);
    change.referer = trimmed_or_none(form.referer);
    // Without a user name the password is dropped as well, and applying the record then clears the
    // login held.
    if (!form.login.empty()) change.sign_in = Login{std::move(form.login), std::move(form.password)};
    change.folder = std::move(form.folder);
    if (form.direct != item.direct)
        change.direct = form.direct ? DirectChoice::Directly : DirectChoice::ThroughDebrid;
    if (!(form.request == item.own)) change.request = std::move(form.request);
    change.id = item.id;
    return change;
}

// Description, referer and login are copied from the present values because apply_properties
// writes them unconditionally: left empty here, they would be erased.
PropertiesChange address_only_change(const model::Item& item, const std::optional<Login>& login,
                                     net::Url address) {
    PropertiesChange change;
    change.description = item.description;
    change.referer = item.referer;
    change.sign_in = login;
    change.address = std::move(address);
    change.id = item.id;
    return change;
}

// The torrent port is captured by reference, unlike the other parts, so it must outlive the
// context and its steps.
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
            // Noted before the submit, so that the paths runs are writing are known when this
            // rewrite is queued for its save path.
            note_written_save_paths(store.list, store.jobs);
            store.jobs.side_files.submit(
                save_path, [save_path, url = std::move(url)] { update_resume_address(save_path, url); });
        }};
}

void apply_properties(const PropertiesContext& ctx, PropertiesChange change) {
    // Used again after the edit: the rewrite below reads the new address through this pointer, so
    // the item must stay in place throughout.
    const model::Item* item = ctx.list.find_item(change.id);
    if (item == nullptr) return;
    // A login creates the memory entry if needed; no login only clears an entry that exists,
    // without adding an empty one.
    if (change.sign_in)
        ctx.memory[item->id].login = std::move(change.sign_in);
    else if (auto it = ctx.memory.find(item->id); it != ctx.memory.end())
        it->second.login.reset();
    const bool routing = change.direct != DirectChoice::Unchanged;
    // Copied, not moved, because the edit below needs the referer again.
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
    // The same folder is skipped because the search for a free name would meet the download's own
    // file there and rename it for nothing.
    if (change.folder && !same_folder(item->dest.parent_path(), *change.folder))
        target = engine::unique_path_in(ctx.paths, *change.folder, item->file_name);
    // The side file names the address a resume goes on from; a run still writing the file goes first.
    if ((routing || change.address) && !item->dest.empty()) ctx.rewrite_resume(item->dest, item->url);
    // Comes last, since the rewrite above was given the present save path.
    if (target) ctx.move(item->id, std::move(*target));
}

}  // namespace kzo::app
