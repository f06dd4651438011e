/*
 * Searches the shown rows for a text and turns a hit into the only selection plus a pending
 * scroll. Row ids are worked out first, in display order; the search and the scroll position both
 * index into that vector, so it has to be taken again once the tree filter has changed. Both entry
 * points try the current view first and widen the tree only when the wanted download is not in it.
 * The list picks the scroll up from `pending_focus`.
 */
#include "app/window/main/list/find_file.hpp"

#include <algorithm>

#include "app/core/view/face.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"

namespace kzo::window {

namespace {

// The result points into `text`, so it must not outlive the string it came from.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The host is tried by itself as well as inside the address, so that a whole-text search for a
// bare host name can match. Absent page and referer fields are left out.
bool address_hit(const FindSearch& search, const model::Item& item) {
    std::vector<std::string> texts{item.url};
    if (auto url = net::Url::parse(item.url)) texts.push_back(url->host());
    if (item.page) texts.push_back(*item.page);
    if (item.referer) texts.push_back(*item.referer);
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return !t.empty() && find_match(search, t); });
}

bool hit(const FindSearch& search, const model::Item& item) {
    if (search.in_file_name && find_match(search, item.file_name)) return true;
    if (search.in_description && find_match(search, item.description)) return true;
    return search.in_addresses && address_hit(search, item);
}

// Starts one row after the focus and ends on the focus row itself: with 5 rows and the focus at
// index 3 the order is 4, 0, 1, 2, 3. Repeated calls thus step from hit to hit, and a sole match
// is found again.
std::optional<std::uint64_t> walk(const WindowModel& door, const std::vector<std::uint64_t>& rows,
                                  const FindSearch& search) {
    const std::size_t n = rows.size();
    if (n == 0 || trimmed(search.text).empty()) return std::nullopt;
    std::size_t start = 0;
    if (const auto& focus = door.list().selection.focus) {
        const auto at = std::find(rows.begin(), rows.end(), *focus);
        // A focus on the last row gives start == n, which the modulo below brings back to 0. A
        // focus that is not among the rows leaves the start at the top.
        if (at != rows.end()) start = static_cast<std::size_t>(at - rows.begin()) + 1;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t id = rows[(start + k) % n];
        const auto item = std::find_if(door.list().items().begin(), door.list().items().end(),
                                       [id](const model::Item& i) { return i.id == id; });
        if (item != door.list().items().end() && hit(search, *item)) return id;
    }
    return std::nullopt;
}

}  // namespace

bool find_match(const FindSearch& search, std::string_view text) {
    const std::string_view needle = trimmed(search.text);
    // An empty needle would be contained in every text, so it is made to match nothing.
    if (needle.empty()) return false;
    if (search.match_case)
        return search.whole_text ? text == needle : text.find(needle) != std::string_view::npos;
    const std::string t = i18n::lower_text(text), n = i18n::lower_text(needle);
    return search.whole_text ? t == n : t.find(n) != std::string::npos;
}

std::vector<std::uint64_t> shown_download_ids(const WindowModel& door) {
    const app::TreeChoice tree = door.settings()->view.value_or(model::ViewFilter{});
    const app::ListInput input{door.list().items(), door.list().queues(), tree, {}, &door.list().live_side};
    return app::visible_download_ids(input, door.list_view());
}

namespace {

// The whole list shown again when a filter of the tree hides the rows asked for.
void show_all_downloads(WindowModel& door) {
    if (door.settings()->view.value_or(model::ViewFilter{}) != model::ViewFilter{})
        door.change_settings([](model::Settings& s) { s.view = model::ViewFilter{}; });
}

// `pending_focus` is a row index, not an id, so `rows` must be the order now shown. An id missing
// from it clears a scroll asked for earlier.
void focus_row(ListGestures& list, const std::vector<std::uint64_t>& rows, std::uint64_t id) {
    const auto at = std::ranges::find(rows, id);
    list.pending_focus = at == rows.end()
                             ? std::nullopt
                             : std::optional<std::size_t>(static_cast<std::size_t>(at - rows.begin()));
}

}  // namespace

void reveal_download_row(WindowModel& door, ListGestures& list, std::uint64_t id) {
    if (door.find_item(id) == nullptr) return;
    std::vector<std::uint64_t> rows = shown_download_ids(door);
    // Only the tree is widened; the column filters stay, so the row may still be missing. The
    // download is then selected without a scroll.
    if (std::ranges::find(rows, id) == rows.end()) {
        show_all_downloads(door);
        rows = shown_download_ids(door);
    }
    app::select_only(door.selection(), id);
    focus_row(list, rows, id);
}

void find_next(WindowModel& door, ListGestures& list, const FindSearch& search) {
    std::vector<std::uint64_t> rows = shown_download_ids(door);
    std::optional<std::uint64_t> found = walk(door, rows, search);
    if (!found) {
        // The focus has not moved, so the second walk again starts after the focus row, now among
        // more rows.
        show_all_downloads(door);
        rows = shown_download_ids(door);
        found = walk(door, rows, search);
    }
    if (!found) {
        door.notify(app::Notice{
            "Find file",
            app::notice_message("Cannot find \"{text}\"", {{"text", std::string(trimmed(search.text))}})});
        return;
    }
    app::select_only(door.selection(), *found);
    focus_row(list, shown_download_ids(door), *found);
}

}  // namespace kzo::window
