// The Download rules tab of the RSS feeds window: the rule list with New rule and Delete, the selected
// rule's editor over a copy of it that goes back as an edit whenever it changed, its feed ticks, the preview
// of what it takes among the stored articles and the newest RSS event.
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/rss/rss_window.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// start_file_dialog and take_pick_answer must use the same key, or the chosen folder would never
// be matched with this page's request.
constexpr std::string_view kPickKey = "rss-folder";

Rgba8 colour(TR role) {
    return theme::theme_colour(role);
}

// Turns an index past the end into none, so that a selection left over from a longer list never
// indexes the store. With 2 rules, 1 stays and 2 becomes none.
std::optional<std::size_t> valid(std::optional<std::size_t> index, std::size_t count) {
    return index && *index < count ? index : std::nullopt;
}

// Rows named by a text each.
class NamedRows : public RowModel {
  public:
    // Callers pass their vector by copy and keep the original, because their row painters read the
    // names by the same index.
    explicit NamedRows(std::vector<std::string> names) : names_(std::move(names)) {}
    std::size_t count() const override { return names_.size(); }
    std::string name(std::size_t row) const override { return names_[row]; }

  private:
    std::vector<std::string> names_;
};

// The rule list with New rule and Delete; true when the editor is to be drawn this frame.
bool rule_list(Ui& ui, RssWindowState& s, Vec2 o, const model::RssStore& store, const RssEditor& edit) {
    std::vector<std::string> names;
    for (const model::RssRule& r : store.rules) names.push_back(r.name);
    NamedRows rows(names);
    s.rules.label = std::string(i18n::translate("Download rules"));
    const Rect box{{o.x + 22, o.y + 42}, {o.x + 222, o.y + 406}};
    const RowListOutcome out = row_list(
        ui, "rss-rules", box, 20, s.rules, rows, [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
            // A disabled rule is muted only while it is not selected; once selected, it takes the
            // same colours as an enabled one.
            const TR role = look.selected && look.focused               ? TR::SelectionText
                            : !look.selected && !store.rules[i].enabled ? TR::TextMuted
                                                                        : TR::Text;
            (void)short_label(u, r.min.x + 6, r.min.y + 14, names[i], colour(role), r.max.x - 4);
        });
    // The places are meant for the English captions: 22 + 96 + 8 puts Delete at 126, and it ends
    // at 222, level with the list's right edge. fit_button_row returns the places actually used,
    // so the buttons are drawn from those.
    const std::array<CaptionSlot, 2> slots{CaptionSlot{"New rule", o.x + 22, 96},
                                           CaptionSlot{"Delete", o.x + 126, 96}};
    const std::vector<ButtonSlot> placed = fit_button_row(ui, slots, 8, o.x + 232, 160);
    const auto at = [&](std::size_t i) {
        return Rect{{placed[i].left, o.y + 414}, {placed[i].left + placed[i].width, o.y + 435}};
    };
    if (push_button(ui, at(0), i18n::translate("New rule"), ButtonKind::Normal, false).clicked()) {
        // The edit's answer decides the selection; an answer without a row leaves nothing
        // selected.
        s.rules.selected = edit({app::NewRuleEdit{std::string(i18n::translate("New rule"))}}).row;
        s.rules.reveal = true;
    }
    // Checked after New rule, against the store's size at this moment, so the Delete button and
    // the editor work with the rule selected now and not the one from the start of the frame.
    const auto selected = valid(s.rules.selected, store.rules.size());
    // The button stands before out.deleted so that it is drawn even when the list itself reports a
    // deletion. Whether a rule is selected is tested afterwards.
    const bool del = push_button(ui, at(1), i18n::translate("Delete"),
                                 selected ? ButtonKind::Normal : ButtonKind::Disabled, false)
                         .clicked() ||
                     out.deleted;
    if (del && selected) {
        s.rules.selected = edit({app::DeleteRuleEdit{store.rules[*selected].id}}).row;
        // The store has just changed under the index, so the editor is left out for this frame and
        // comes back with the new selection in the next.
        return false;
    }
    if (!selected) {
        (void)wrapped_text(ui, o.x + 240, o.y + 58, i18n::translate(app::kRulesHint), colour(TR::TextMuted),
                           o.x + 740, 14);
        readable_text(ui, Rect{{o.x + 240, o.y + 46}, {o.x + 740, o.y + 74}}, "rss-rules-hint",
                      i18n::translate(app::kRulesHint));
        return false;
    }
    // True promises that s.rules.selected holds an index inside store.rules; rss_rules_page
    // dereferences it without another test.
    return true;
}

// Edits the given text in place, so a field of the editor's copy changes at once. The label's
// baseline lies 14 below the box's top in each call, for example 88 and 74 for the name.
void labelled_box(Ui& ui, Vec2 o, std::string_view label, float label_y, float top, std::string& text) {
    (void)show_fitted_label(ui, o.x + 240, o.y + label_y, i18n::translate(label), colour(TR::Text), o.x + 372,
                            "rss-rule-label");
    const Response r = framed_text_box(ui, mirror(Rect{{o.x + 380, o.y + top}, {o.x + 740, o.y + top + 22}}),
                                       text, true, false);
    // The label is painted separately from the box, so its text is tied to the box's id here for
    // assistive technology.
    a11y_text(ui.ctx(), r.id, i18n::translate(label));
}

void folder_row(Ui& ui, RssWindowState& s, Vec2 o, model::RssRule& rule) {
    (void)show_fitted_label(ui, o.x + 240, o.y + 262, i18n::translate("Save to:"), colour(TR::Text),
                            o.x + 372, "rss-rule-label");
    (void)framed_text_box(ui, mirror(Rect{{o.x + 380, o.y + 248}, {o.x + 710, o.y + 270}}), rule.folder, true,
                          false, BoxReading::LeftToRight);
    const Rect dots{{o.x + 716, o.y + 248}, {o.x + 740, o.y + 270}};
    // The rule is remembered only when the dialog really started. Its id is kept rather than its
    // row, because the answer comes in a later frame, when another rule may be selected or rows
    // may have moved.
    if (push_button(ui, dots, "...", ButtonKind::Normal, false).clicked() &&
        host::start_file_dialog(ui, kPickKey, host::folder_field_request(rule.folder),
                                s.chooser ? s.chooser : host::desktop_chooser()))
        s.folder_rule = rule.id;
    // The hint is painted over the empty box. A folder of nothing but spaces counts as empty here,
    // though the typed spaces stay in the rule.
    if (platform::trim_unicode_space(rule.folder).empty())
        (void)short_label(ui, o.x + 386, o.y + 263, i18n::translate("(the Torrents category's folder)"),
                          colour(TR::TextMuted), o.x + 706);
}

// A chosen folder goes to the rule that asked for it, while that rule is there.
void take_folder_answer(Ui& ui, RssWindowState& s, const model::RssStore& store, const RssEditor& edit) {
    const auto picked = host::take_pick_answer(ui, kPickKey);
    // With no answer yet, folder_rule is kept so that a later frame can still match the folder to
    // its rule.
    if (!picked || !s.folder_rule) return;
    const auto rule = std::ranges::find(store.rules, *s.folder_rule, &model::RssRule::id);
    // Cleared before the rule is known to exist, so an answer for a deleted rule is used up and
    // dropped.
    s.folder_rule.reset();
    if (rule == store.rules.end()) return;
    model::RssRule edited = *rule;
    edited.folder = platform::lossy_utf8(picked->string());
    (void)edit({app::RuleEdit{std::move(edited)}});
}

void feed_ticks(Ui& ui, RssWindowState& s, Vec2 o, const model::RssStore& store, model::RssRule& rule) {
    const std::vector<app::FeedTick> ticks = app::feed_ticks(rule, store.feeds);
    std::vector<std::string> names;
    for (const app::FeedTick& t : ticks) names.push_back(t.name);
    NamedRows rows(names);
    (void)show_fitted_label(ui, o.x + 240, o.y + 318, i18n::translate("Feeds:"), colour(TR::Text), o.x + 372,
                            "rss-rule-label");
    s.rule_feeds.label = std::string(i18n::translate("Feeds:"));
    // Filled by the row painter and read after the list has run, to tell a click on the tick from
    // a click on the rest of the row. A row that was not painted has no entry, hence the
    // contains() test below.
    std::map<std::size_t, Rect> boxes;
    const Rect list{{o.x + 380, o.y + 304}, {o.x + 740, o.y + 342}};
    const RowListOutcome out =
        row_list(ui, "rss-rule-feeds", list, 17, s.rule_feeds, rows,
                 [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
                     Painter p = u.painter();
                     const Rect box{{r.min.x + 5, r.min.y + 2}, {r.min.x + 18, r.min.y + 15}};
                     boxes[i] = box;
                     paint_check_box(p, mirror(box), ticks[i].ticked,
                                     look.hovered ? WidgetState::Hot : WidgetState::Normal);
                     // Hover only, so the click is left to the row and reaches the code below as
                     // out.clicked. The response also lets the tick be described as a check box.
                     const Response tick =
                         u.interact(mirror(box), Id::of("rss-rule-feeds-tick", i), Sense::hover_only());
                     describe_widget(u.ctx(), tick, Role::CheckBox, names[i], true, ticks[i].ticked);
                     const TR role = look.selected && look.focused ? TR::SelectionText : TR::Text;
                     (void)short_label(u, r.min.x + 23, r.min.y + 12, names[i], colour(role), r.max.x - 4);
                 });
    const std::optional<Vec2> pointer = ui.input().pointer().pos;
    // A click beside the box only selects the row. The box is mirrored for this test just as it
    // was for painting; otherwise the clickable spot would be on the wrong side in a right-to-left
    // layout.
    if (out.clicked && pointer && boxes.contains(*out.clicked) &&
        mirror(boxes[*out.clicked]).contains(*pointer))
        app::toggle_feed_tick(rule, ticks[*out.clicked].id);
    // Comes after the toggle, so that the note is worked out from the ticks as they now stand.
    if (const auto note = app::settle_feeds_gone(rule)) {
        (void)show_fitted_label(ui, o.x + 380, o.y + 356, i18n::translate(*note), colour(TR::TextMuted),
                                o.x + 740, "rss-feeds-note");
        readable_text(ui, Rect{{o.x + 380, o.y + 344}, {o.x + 740, o.y + 360}}, "rss-feeds-note",
                      i18n::translate(*note));
    }
}

void preview(Ui& ui, RssWindowState& s, Vec2 o, const model::RssRule& rule, const model::RssStore& store,
             bool invalid) {
    // Works on the editor's copy, so typing shows its effect in the same frame, before the edit is
    // sent. The names below keep the order of items, as the painter uses one index for both.
    const std::vector<app::PreviewItem> items = app::preview_items(rule, store, invalid);
    const std::string count = app::preview_count_text(items.size());
    (void)show_fitted_label(ui, o.x + 240, o.y + 376, count, colour(TR::Text), o.x + 740,
                            "rss-preview-count");
    readable_text(ui, Rect{{o.x + 240, o.y + 364}, {o.x + 740, o.y + 380}}, "rss-preview-count", count);
    std::vector<std::string> names;
    for (const app::PreviewItem& item : items) names.push_back(item.article.title);
    NamedRows rows(names);
    s.preview.label = std::string(i18n::translate("Articles"));
    const Rect list{{o.x + 240, o.y + 382}, {o.x + 740, o.y + 435}};
    (void)row_list(
        ui, "rss-preview", list, 17, s.preview, rows, [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
            Painter p = u.painter();
            paint_file_icon(u, p, FileIconSource{std::string("article.torrent")}, r.min.x + 4, r.min.y, 16);
            // The feed's name sits at the right and the title gives way to it. In a row ending at
            // 500, a name 60 wide covers 434 to 494 and the title stops at 424.
            const float name_width = text_width(u.ctx(), ui_font(), items[i].feed);
            (void)paint_fitted_text(u, r.max.x - 6, r.min.y + 12, items[i].feed, colour(TR::TextMuted),
                                    r.min.x + 24);
            const TR role = look.selected && look.focused ? TR::SelectionText : TR::Text;
            (void)short_label(u, r.min.x + 24, r.min.y + 12, names[i], colour(role),
                              r.max.x - 16 - name_width);
        });
    if (const auto line = app::event_line(store.log)) {
        (void)show_fitted_label(ui, o.x + 22, o.y + 482, *line, colour(TR::TextMuted), o.x + 650,
                                "rss-event");
        readable_text(ui, Rect{{o.x + 22, o.y + 470}, {o.x + 650, o.y + 486}}, "rss-event", *line);
    }
}

// The editor of the selected rule, over a copy of it; the copy goes back as an edit when it changed.
void rule_editor(Ui& ui, RssWindowState& s, Vec2 o, const model::RssStore& store, std::size_t index,
                 const RssEditor& edit) {
    // The store is read-only here, so the controls below all write to this copy and the difference
    // is sent at the end.
    model::RssRule rule = store.rules[index];
    (void)check_box(ui, o.x + 240, o.y + 46, rule.enabled, "Use this rule");
    labelled_box(ui, o, "Name:", 88, 74, rule.name);
    labelled_box(ui, o, "Must contain:", 116, 102, rule.must);
    labelled_box(ui, o, "Must not contain:", 144, 130, rule.must_not);
    (void)check_box(ui, o.x + 380, o.y + 158, rule.regex, "Regular expressions");
    labelled_box(ui, o, "Episodes:", 198, 184, rule.episodes);
    // Worked out after the text boxes and the regex tick, so it judges what was typed in this
    // frame. Its error flag also goes to the preview.
    const app::RuleMessage message = app::rule_message(rule);
    const std::size_t lines = wrapped_text(ui, o.x + 380, o.y + 222, message.text,
                                           colour(message.error ? TR::Error : TR::TextMuted), o.x + 740, 14);
    // The height follows the number of wrapped lines: two lines give a rectangle from 210 to 240.
    readable_text(ui, Rect{{o.x + 380, o.y + 210}, {o.x + 740, o.y + 212 + 14 * static_cast<float>(lines)}},
                  "rss-rule-message", message.text);
    folder_row(ui, s, o, rule);
    (void)check_box(ui, o.x + 380, o.y + 278, rule.later, "Add them without starting them");
    feed_ticks(ui, s, o, store, rule);
    preview(ui, s, o, rule, store, message.error);
    // Without the comparison an edit would go out in every frame. Nothing in the editor edits the
    // store before this point, so index still names the rule that was copied.
    if (rule != store.rules[index]) (void)edit({app::RuleEdit{std::move(rule)}});
}

}  // namespace

RssPageAction rss_rules_page(Ui& ui, RssWindowState& s, Vec2 o, const model::RssStore& store,
                             const RssEditor& edit) {
    // Must run before the editor copies its rule. If the folder reached the store between the copy
    // and the comparison, the editor would see a difference and send the old folder back.
    take_folder_answer(ui, s, store, edit);
    if (rule_list(ui, s, o, store, edit)) rule_editor(ui, s, o, store, *s.rules.selected, edit);
    // The tab's changes are all edits: nothing follows after the frame.
    return {};
}

}  // namespace kzo::window
