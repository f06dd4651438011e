/*
 * Sorts dropped and pasted text and sends it to the intake, the link grabber or a list import.
 * register_drop_target keeps a receiver tied to the current native window and returns what was
 * dropped; handle_dropped_items then tests each item, first as a list file, then as a web link,
 * then as a magnet link or torrent path. One web link goes to the intake and several go to the
 * grabber as one package, while an item that fits nowhere leads to a notice. Pasted text skips
 * these tests and relies on app::links_in_text.
 */
#include "app/window/main/drops/drops.hpp"

#include <algorithm>
#include <filesystem>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/drops/file_results.hpp"
#include "engine/naming/mime.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "ui/platform/x11_drag_out.hpp"

namespace kzo::window {

namespace {

// The cast matters: tolower is undefined for negative values, which bytes above 127 can be where
// char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Text of nothing but blanks gives an empty view; the early return also keeps npos from being used
// as an offset.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Only absolute paths count, so a dropped word such as "links.txt" is not looked up in the working
// directory. The error code overload turns a failed look at the file into false instead of an
// exception.
bool is_list_file(const std::string& text) {
    std::error_code ec;
    const std::filesystem::path path(text);
    if (!path.is_absolute() || !std::filesystem::is_regular_file(path, ec)) return false;
    const std::string ext = lower(path.extension().string());
    return ext == ".txt" || ext == ".ef2" || ext == ".htm" || ext == ".html" || ext == ".csv";
}

// With the scheme ftp and the host abc followed by a slash, colon is 3, the host starts at 6 and
// is 9 - 6 = 3 long. Without a slash, query or fragment the length is huge and substr cuts it at
// the end. A blank inside the host rejects ordinary sentences.
bool is_web_link(std::string_view text) {
    const std::string_view t = trim(text);
    const auto colon = t.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view host = t.substr(colon + 3, t.find_first_of("/?#", colon + 3) - (colon + 3));
    return engine::is_supported_scheme(lower(t.substr(0, colon))) && !host.empty() &&
           host.find_first_of(" \t") == std::string_view::npos;
}

// A colon at index 1 is taken for a drive letter and accepted; elsewhere the text is refused only
// if it contains "://". Surrounding quotes are dropped first, since they would hide the extension.
bool looks_like_torrent_path(std::string_view text) {
    std::string_view t = trim(text);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    if (!lower(t).ends_with(".torrent")) return false;
    const auto colon = t.find(':');
    return colon == std::string_view::npos || colon == 1 || t.find("://") == std::string_view::npos;
}

}  // namespace

std::vector<std::string> register_drop_target(DropTargetSlot& slot, bool& hover, Context& ctx,
                                              ViewportId window) {
    const ViewportInfo* info = ctx.info(window);
    const unsigned long native = info ? info->native.window : 0;
    // The old receiver goes before a new one is started. If starting fails, the slot stays empty
    // and the next frame tries again.
    if (slot.target && slot.window != native) slot.target.reset();  // the window was made anew
    if (!slot.target && native != 0) {
        slot.target = XdndDropTarget::start(native, [handle = ctx.handle()] { handle.request_repaint(); });
        slot.window = slot.target ? native : 0;
    }
    if (!slot.target) {
        hover = false;
        return {};
    }
    // Our own drag out of the list passes over this window too: it carries nothing here.
    slot.target->set_refuse_all(x11::drag_out_busy());
    hover = slot.target->drag_over();
    return slot.target->take_dropped();
}

std::vector<std::string> toolkit_dropped_items(const FrameInput& input) {
    std::vector<std::string> out;
    for (const Event& e : input.events()) {
        if (const auto* d = std::get_if<Event::FilesDropped>(&e.what)) {
            out.insert(out.end(), d->items.begin(), d->items.end());
        }
    }
    return out;
}

void handle_dropped_items(WindowModel& door, std::vector<PendingImport>& imports,
                          const std::vector<std::string>& items) {
    std::vector<std::string> rest, links, leftovers;
    for (const auto& item : items) {
        if (is_list_file(item)) {
            start_list_import(door, imports, item);
        } else {
            rest.push_back(item);
        }
    }
    // All items are sorted before any link is sent, because the number of web links decides where
    // they go. Two web links and a magnet link give two for the grabber and one for the intake.
    for (auto& item : rest) (is_web_link(item) ? links : leftovers).push_back(std::move(item));
    if (links.size() == 1) {
        door.main_window().add_dropped_link(links.front());
    } else if (links.size() > 1) {
        const std::string package(i18n::translate("Dropped links"));
        std::vector<app::FoundLink> found;
        for (auto& l : links) {
            app::FoundLink link;
            link.address = std::move(l);
            link.package = package;
            found.push_back(std::move(link));
        }
        log::info("kzo_ui::main", "drop: " + std::to_string(found.size()) + " links for the link grabber");
        door.request_window({app::WindowKind::Main});
        door.scheduler().open_link_grabber(found, package);
    }
    // Points into leftovers, which must stay unchanged until the notice below has been built.
    const std::string* unusable = nullptr;  // of several, the last one is named
    for (const auto& item : leftovers) {
        if (app::as_magnet_link(item) || looks_like_torrent_path(item)) {
            door.main_window().add_dropped_link(item);
        } else {
            unusable = &item;
        }
    }
    if (!unusable) return;
    // The item is wrapped in direction isolates so that a right-to-left name cannot reorder the
    // sentence around it.
    door.notify(
        app::Notice{"Kivo Download Manager",
                    app::notice_message("Nothing to download in {item}: drop links, a .torrent file, or a "
                                        "list of addresses (.txt, .ef2).",
                                        {{"item", i18n::isolate_text(i18n::kFsi, *unusable)}})});
}

void handle_pasted_text(WindowModel& door, std::string_view text) {
    const app::FoundLinks found = app::links_in_text(text);
    if (found.empty()) {
        door.notify(app::Notice{"Kivo Download Manager",
                                app::notice_message("No download links were found in the clipboard. Copy a "
                                                    "text with http, https, ftp or magnet links in it, and "
                                                    "try again.")});
        return;
    }
    // The empty case has already returned, so address(0) exists here.
    if (found.size() == 1) {
        door.main_window().add_dropped_link(std::string(found.address(0)));
        return;
    }
    log::info("kzo_ui::main", "paste: " + std::to_string(found.size()) + " links for the link grabber");
    door.scheduler().open_link_grabber(found.to_vector(), i18n::translate("Pasted"));
}

}  // namespace kzo::window
