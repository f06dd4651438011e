/*
 * Fills the properties form from a download and its run, keeps the shown address current while the
 * window is open, and turns the accepted form back into a change record. The same address choice
 * serves filling and following, and address_derived marks an address that differs from the stored
 * one. That mark also bars editing, so an address that only belongs to a run is not written into
 * the record.
 */
#include "app/core/view/list/properties_form.hpp"

#include "engine/naming/mime.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::optional<std::string> trimmed_or_none(std::string_view text) {
    const std::string_view t = platform::trim_unicode_space(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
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
    // The folder is left none, so a form handed back untouched carries no folder into the record.
    PropertiesForm form;
    form.address = shown_address(item, run);
    form.address_derived = form.address != item.url;
    form.description = item.description;
    // A Referer held by the run wins even when it is empty; the item's own is used only when the
    // run has none.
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

// A video that starts running while its window is open begins to follow here, although its form
// opened with the stored address. In other cases a form not marked derived returns at once, which
// keeps what the user is typing.
void follow_live_address(PropertiesForm& form, const model::Item& item, const RunFacts& run) {
    if (!form.address_derived && !(item.video && run.live_run)) return;
    std::string live = shown_address(item, run);
    form.address_derived = live != item.url;
    if (form.address_derived) form.address = std::move(live);
}

std::optional<std::string_view> move_blocker(const model::Item& item, bool running) {
    if (running) return "Pause the download first";
    if (item.move_from) return "The download is being moved";
    if (item.torrent && !item.torrent->create_subfolder && item.torrent->folder == item.dest)
        return "This torrent shares its destination folder";
    // This test stops only work that has begun: an unfinished video with downloaded at 0 passes,
    // and so does a half-done plain file. The ZIP part is asked about first, so an item with both
    // zip and remote gets the ZIP text, while one with remote alone gets the torrent text.
    if (item.status != model::DownloadStatus::Complete && item.downloaded > 0 &&
        (item.video || item.gallery || item.torrent || item.remote || item.zip)) {
        if (item.zip) return "Files taken out of a ZIP can be moved once they're all out";
        if (!item.torrent && !item.remote)
            return "A video or a gallery can be moved once it's finished: until then its helper programs "
                   "keep their "
                   "unfinished files in its folder";
        return "A torrent can be moved once it's finished: until then the torrent engine writes its pieces "
               "where they "
               "are";
    }
    return std::nullopt;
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
    // The checks run again on the form's final text. An address that cannot be read, has another
    // scheme or serializes to the stored one leaves change.address none.
    if (address_editable(item, running, form.address_derived)) {
        auto parsed = net::Url::parse(platform::trim_unicode_space(form.address));
        if (parsed && engine::is_supported_scheme(parsed->scheme()) && parsed->serialize() != item.url)
            change.address = std::move(*parsed);
    }
    change.description = std::move(form.description);
    change.referer = trimmed_or_none(form.referer);
    // The user name decides: a password without one is dropped, and the record then carries no
    // login.
    if (!form.login.empty()) change.sign_in = Login{std::move(form.login), std::move(form.password)};
    change.folder = std::move(form.folder);
    if (form.direct != item.direct)
        change.direct = form.direct ? DirectChoice::Directly : DirectChoice::ThroughDebrid;
    if (!(form.request == item.own)) change.request = std::move(form.request);
    change.id = item.id;
    return change;
}

// Description, Referer and login are copied from the present state because the record states them
// outright: left out, the login would be removed. Folder, request and routing keep their defaults,
// which for the last two mean unchanged.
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

}  // namespace kzo::app
