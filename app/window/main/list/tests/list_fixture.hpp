/*
 * Drives the list through a test harness: a test sets the rows, scripts input, runs frames and
 * then reads the outcome, the selection and the view. A frame hands the list the selection as it
 * stood before, and applies the change the list asks for afterwards, so the list is told of it one
 * frame later. The list speaks of rows by index and the selection by id, and the frame translates
 * between the two. The geometry helpers work out where to point from the same theme sizes and
 * column spans. A separate scope type switches the language and puts the earlier one back.
 */
#pragma once
// A download list drawn the way the main window's layout draws it: the rows and ids of a fake list, the
// selection applied after every frame, and the last outcome kept for the test.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/view/list/selection.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/download_list.hpp"
#include "app/window/main/list/list_columns.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window::list_testing {

// Makes a language active for the scope of a test.
class LanguageScope {
  public:
    explicit LanguageScope(std::string_view code) : before_(i18n::language_index()) {
        const auto& table = i18n::language_table();
        // A code the table lacks matches nothing and leaves the language as it was.
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table.code_of(i) == code) i18n::set_active_language(i);
    }
    ~LanguageScope() { i18n::set_active_language(before_); }
    // A copy would put the earlier language back a second time when it is destroyed.
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

  private:
    std::size_t before_;
};

inline ListRow sample_row(std::string name, std::string status = "Stopped") {
    ListRow r;
    r.cells[app::kFileNameColumn] = std::move(name);
    r.cells[app::kSizeColumn] = "1.5 MB";
    r.cells[app::kStatusColumn] = status;
    r.cells[app::kSourceColumn] = "Web";
    r.status_key = status;
    return r;
}

struct ListFixture {
    testing::Harness h;
    app::ListView view = app::default_list_view();
    ListGestures g;
    std::vector<ListRow> rows;
    std::vector<std::uint64_t> ids;
    std::vector<model::Item> items;
    app::Selection sel;
    ListOutcome last;
    std::vector<ListOutcome> seen;  // every frame's outcome since the last clear
    Rect rect{{10, 10}, {790, 590}};

    explicit ListFixture(testing::HarnessOptions options = {}) : h(options) {}

    void set_names(const std::vector<std::string>& names) {
        rows.clear();
        ids.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            rows.push_back(sample_row(names[i]));
            // Row i gets id 100 + i, so row 2 is 102, and in lists of up to 100 rows no index can
            // pass for an id.
            ids.push_back(100 + i);
        }
    }
    void set_count(std::size_t n) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i) names.push_back("file" + std::to_string(i) + ".zip");
        set_names(names);
    }

    void frame(Ui& ui) {
        // A vector of bool packs its bits and can't back a span of bool, hence a plain array,
        // which has to outlive the call below.
        auto flags = std::make_unique<bool[]>(ids.size());
        std::optional<std::size_t> focus;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            flags[i] = sel.is_selected(ids[i]);
            // A focus id that is not among the ids leaves the focus empty.
            if (sel.focus == ids[i]) focus = i;
        }
        const std::span<const bool> selected(flags.get(), ids.size());
        last = download_list(ui, rect, view, g, rows, selected, focus, ids, items);
        if (last.select) app::list_selection(sel, *last.select, ids);
        seen.push_back(last);
    }
    int run(int passes = 1) {
        return h.run([this](Ui& ui) { frame(ui); }, passes);
    }
    void settle() {
        h.run_until_idle([this](Ui& ui) { frame(ui); });
    }

    float header_h() const { return theme::theme_size(theme::Size::ListHeader); }
    float row_h() const { return theme::theme_size(theme::Size::ListRow); }
    float rows_top() const { return rect.min.y + 2 + header_h(); }
    // The middle of row r's File Name cell (no scrolling).
    Vec2 row_point(std::size_t r) const {
        // The index is not checked against the rows, so row 10 of a list of 3 gives a point in the
        // empty part below them.
        const auto spans = column_spans(view, rect.min.x + 2, g.scroll_x);
        for (const auto& s : spans)
            if (s.column == app::kFileNameColumn)
                return {(s.left + s.right) / 2, rows_top() + (static_cast<float>(r) + 0.5f) * row_h()};
        return {};
    }
    ColumnSpan span_of(std::size_t column) const {
        for (const auto& s : column_spans(view, rect.min.x + 2, g.scroll_x))
            if (s.column == column) return s;
        return {};
    }
    float header_y() const { return rect.min.y + 2 + header_h() / 2; }
    std::vector<std::uint64_t> selected_ids() const { return sel.selected; }
};

}  // namespace kzo::window::list_testing
