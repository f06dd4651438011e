/*
 * Puts together the tips of the list's cells. cell_tip chooses by column: the status cell gets log
 * lines and notes, the rate cell its limiter note, and otherwise a cell has a tip only when its
 * painted text was cut. Log times go through date_text, which also keeps them in order among
 * right-to-left text.
 */
#include "app/window/main/list/row_tips.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/log_line_texts.hpp"
#include "app/window/main/stored_time.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::window {

std::string date_text(std::chrono::system_clock::time_point when) {
    const model::Regional regional = model::regional_settings();
    // Calls the overload that takes seconds and the regional settings; an empty result falls back
    // to the model's own time text.
    std::string text = date_text(
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count(), regional);
    if (text.empty()) text = model::time_text(when);
    // English in its own form reads left to right by itself; other forms may stand among right-to-left text.
    if (!regional.custom && i18n::is_english()) return text;
    return i18n::isolate_text(0x2066, text);
}

namespace list_detail {

std::string log_excerpt(const model::Item& item) {
    const std::size_t n = item.log.size();
    // With 30 lines this starts at 18 and shows 18 to 29. The test also keeps the unsigned
    // subtraction from wrapping for a log shorter than 12.
    const std::size_t from = n > 12 ? n - 12 : 0;
    std::string out;
    for (std::size_t i = from; i < n; ++i) {
        const auto& [seconds, text] = item.log[i];
        if (!out.empty()) out += '\n';
        // A line stored with time 0 has no date, but keeps the two spaces before its text.
        if (seconds != 0)
            out += date_text(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
        out += "  ";
        out += shown_log_line(text);
    }
    return out;
}

namespace {

std::string status_tip(const ListCall& call, std::size_t row, const ListRow& r) {
    std::string out;
    auto add = [&out](const std::string& part) {
        if (part.empty()) return;
        if (!out.empty()) out += '\n';
        out += part;
    };
    // The cache finds the download at once; a walk over 100,000 of them cost a millisecond a pass.
    if (const model::Item* item = call.rows.item(row)) {
        add(log_excerpt(*item));
    } else if (row < call.ids.size()) {
        // Reached when the row source has no item for the row; the walk looks for the shown id
        // instead.
        for (const model::Item& i : call.items)
            if (i.id == call.ids[row]) add(log_excerpt(i));
    }
    if (r.private_note) add(std::string(i18n::translate(*r.private_note)));
    if (r.status_detail) add(*r.status_detail);
    return out;
}

}  // namespace

std::string cell_tip(const ListCall& call, std::size_t row, const ListRow& r, std::size_t column,
                     bool shortened) {
    std::string tip;
    // Returns early, so an uncut source cell has no tip; the text of a cut one is translated here
    // and doesn't pass through cell_text.
    if (column == app::kSourceColumn)
        return shortened ? std::string(i18n::translate(r.cells[column])) : std::string();
    if (column == app::kRateColumn && !r.cells[column].empty() && r.limiter_note) tip = *r.limiter_note;
    if (column == app::kStatusColumn) tip = status_tip(call, row, r);
    // Also serves a status or rate cell that has no notes of its own.
    if (tip.empty() && shortened) tip = cell_text(column, r.cells[column]);
    return tip;
}

}  // namespace list_detail

}  // namespace kzo::window
