// The Feeds tab of the RSS feeds window: the address box with "Add feed", the feed list with Refresh and
// Remove, the chosen feed's articles with "Download...", the status line and the check interval.
#include <cmath>
#include <utility>

#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/rss/rss_window.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using Kind = RssPageAction::Kind;

// Both lists on this tab use this row height. The painters put a 16-unit icon 2 below the row's
// top, so 2 + 16 + 2 fills the 20 exactly; a change here means moving the icon and the text
// baseline at 15 too.
constexpr float kRow = 20;

Rgba8 colour(TR role) {
    return theme::theme_colour(role);
}

// Owns its texts, so it stays usable whatever happens to the vector it was built from. The row
// painter in feed_list indexes its own vector of the same texts, so both must keep the order of
// store.feeds.
class FeedRows : public RowModel {
  public:
    explicit FeedRows(std::vector<std::string> texts) : texts_(std::move(texts)) {}
    std::size_t count() const override { return texts_.size(); }
    std::string name(std::size_t row) const override { return texts_[row]; }

  private:
    std::vector<std::string> texts_;
};

// Holds only a reference, unlike FeedRows: the vector must outlive the model and must not change
// while the list is running.
class ArticleRows : public RowModel {
  public:
    explicit ArticleRows(const std::vector<model::Article>& articles) : articles_(articles) {}
    std::size_t count() const override { return articles_.size(); }
    std::string name(std::size_t row) const override { return articles_[row].title; }

  private:
    const std::vector<model::Article>& articles_;
};

// A stored selection can outlast the rows it pointed at, so it passes through here before it
// indexes anything. With 3 rows, index 2 comes back as it is and 3 becomes none; with no rows the
// answer is none.
std::optional<std::size_t> valid(std::optional<std::size_t> index, std::size_t count) {
    return index && *index < count ? index : std::nullopt;
}

// The selected article and the scroll position are indexes into one feed's articles and mean
// nothing for another feed, so this runs wherever the chosen feed changes.
void reset_articles(RssWindowState& s) {
    s.articles.selected.reset();
    s.articles.first = 0;
}

void add_row(Ui& ui, RssWindowState& s, Vec2 o, const RssEditor& edit, RssPageAction& action) {
    (void)caption_at(ui, o.x + 22, o.y + 57, i18n::translate("Feed address:"), colour(TR::Text));
    // The width follows the caption but stays between 120 and 200: a measured 90 gives 120, and
    // 140.3 gives 141. The address box then takes the space up to 10 before the button.
    const float w = std::clamp(std::ceil(caption_button_width(ui.ctx(), "Add feed", 0)), 120.f, 200.f);
    const std::pair<std::string_view, float> button{"Add feed", w};
    const std::vector<ButtonSlot> slot = right_aligned_button_row(ui, {&button, 1}, o.x + 740, 0, w);
    const Rect box{{o.x + 140, o.y + 42}, {slot[0].left - 10, o.y + 64}};
    (void)framed_text_box(ui, mirror(box), s.address, true, false, BoxReading::LeftToRight);
    const Rect add{{slot[0].left, o.y + 42}, {slot[0].left + slot[0].width, o.y + 64}};
    if (!push_button(ui, add, i18n::translate("Add feed"), ButtonKind::Normal, false).clicked()) return;
    const app::RssEditAnswer added = edit({app::AddFeedEdit{s.address}});
    // article_list runs later in the same frame and hands this message to the status line. It
    // stays in the window state until an address is added successfully.
    if (added.refused == app::FeedRefusal::NotWeb) s.add_error = app::kFeedAddressRefused;
    // A program that serves no feeds answers nothing.
    if (added.refused || !added.row) return;
    s.add_error.reset();
    s.address.clear();
    // feed_list compares the selection only before and after its own list runs, so it would not
    // notice this change; the articles are therefore reset here.
    s.feeds.selected = added.row;
    s.feeds.reveal = true;
    reset_articles(s);
    // The new feed is only asked for here. The reading starts after the frame, when the window
    // carries out the action.
    action = {Kind::Fetch, {added.feed}, {}};
}

void paint_feed_row(Ui& ui, const model::Feed& feed, const std::string& text, Rect r, const RowLook& look) {
    Painter p = ui.painter();
    paint_file_icon(ui, p, FileIconSource{std::string("feed.rss")}, r.min.x + 4, r.min.y + 2, 16);
    // The error colour is for unselected rows only. A failing feed that is selected gets the
    // selection colour while the list has focus and the plain text colour otherwise.
    const TR role = look.selected && look.focused  ? TR::SelectionText
                    : !look.selected && feed.error ? TR::Error
                                                   : TR::Text;
    (void)short_label(ui, r.min.x + 26, r.min.y + 15, text, colour(role), r.max.x - 4);
}

void feed_list(Ui& ui, RssWindowState& s, Vec2 o, const model::RssStore& store,
               const std::set<std::uint64_t>& reading, const RssEditor& edit, RssPageAction& action) {
    std::vector<std::string> texts;
    for (const model::Feed& f : store.feeds) texts.push_back(app::feed_row_text(f, reading.contains(f.id)));
    FeedRows rows(texts);
    s.feeds.label = std::string(i18n::translate("Feeds"));
    const Rect box{{o.x + 22, o.y + 76}, {o.x + 252, o.y + 406}};
    // Both sides of the comparison go through valid(), so a stale index and no selection count as
    // the same thing and cause no reset.
    const auto before = valid(s.feeds.selected, store.feeds.size());
    const RowListOutcome out = row_list(ui, "rss-feeds", box, kRow, s.feeds, rows,
                                        [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
                                            paint_feed_row(u, store.feeds[i], texts[i], r, look);
                                        });
    if (valid(s.feeds.selected, store.feeds.size()) != before) reset_articles(s);
    if (store.feeds.empty()) {
        Painter p = ui.painter();
        (void)icon_label(ui, p, box, EmptyStateIcon::Feeds, i18n::translate("No feeds yet"),
                         i18n::translate(app::kTypeFeedAddress), std::nullopt, "rss-feeds-empty");
        readable_text(ui, box, "rss-feeds-empty", i18n::translate("No feeds yet"));
    }
    const auto selected = valid(s.feeds.selected, store.feeds.size());
    // Gives true only for a click with a feed selected, which is what lets the callers dereference
    // selected.
    const auto button = [&](float x0, float x1, std::string_view caption) {
        const Rect r{{o.x + x0, o.y + 414}, {o.x + x1, o.y + 435}};
        return push_button(ui, r, i18n::translate(caption),
                           selected ? ButtonKind::Normal : ButtonKind::Disabled, false)
                   .clicked() &&
               selected;
    };
    if (button(22, 134, "Refresh")) action = {Kind::Fetch, {store.feeds[*selected].id}, {}};
    // The button call has to come first: with out.deleted in front, the short circuit would skip
    // drawing Remove in the frame of a deletion.
    const bool remove = button(140, 252, "Remove") || (out.deleted && selected);
    if (!remove) return;
    // The answer names the row to select next, or none. The feed's id is read from the store
    // before the edit runs, while the index still fits.
    s.feeds.selected = edit({app::RemoveFeedEdit{store.feeds[*selected].id}}).row;
    reset_articles(s);
    action = {};  // a Refresh of the same frame went with its feed
}

void paint_article_row(Ui& ui, const model::Article& a, Rect r, const RowLook& look) {
    Painter p = ui.painter();
    const std::string icon = a.torrent.empty() ? "page.html" : "article.torrent";
    paint_file_icon(ui, p, FileIconSource{icon}, r.min.x + 4, r.min.y + 2, 16);
    const Rgba8 text = colour(look.selected && look.focused ? TR::SelectionText : TR::Text);
    // The title's right limit moves left by the width of the size text. In a row ending at 476, a
    // size 50 wide covers 420 to 470 and the title stops at 410, leaving a gap of 10.
    float right = r.max.x - 16;
    if (a.size) {
        const FittedLabel size =
            paint_fitted_text(ui, r.max.x - 6, r.min.y + 15, i18n::format_size(*a.size), text, r.min.x + 26);
        right -= size.rect.max.x - size.rect.min.x;
    }
    (void)short_label(ui, r.min.x + 26, r.min.y + 15, a.title, text, right);
}

void article_list(Ui& ui, RssWindowState& s, Vec2 o, const model::Feed* feed, const app::JobFailure* failure,
                  RssPageAction& action) {
    static const std::vector<model::Article> kNone;
    // This is a copy, made even when a feed is chosen. The row model and the painter both refer to
    // it, so it must be declared before them and live to the end of the function.
    const std::vector<model::Article> articles = feed ? feed->articles : kNone;
    ArticleRows rows(articles);
    s.articles.label = std::string(i18n::translate("Articles"));
    const Rect box{{o.x + 264, o.y + 76}, {o.x + 740, o.y + 406}};
    const RowListOutcome out = row_list(ui, "rss-articles", box, kRow, s.articles, rows,
                                        [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
                                            paint_article_row(u, articles[i], r, look);
                                        });
    if (articles.empty()) {
        const app::EmptyNotice n = app::articles_notice(feed);
        Painter p = ui.painter();
        (void)icon_label(ui, p, box, EmptyStateIcon::Feeds, i18n::translate(n.title), i18n::translate(n.text),
                         std::nullopt, "rss-articles-empty");
        readable_text(ui, box, "rss-articles-empty", i18n::translate(n.title));
    }
    const auto selected = valid(s.articles.selected, articles.size());
    const bool can = selected && !articles[*selected].torrent.empty();
    const Rect download{{o.x + 628, o.y + 414}, {o.x + 740, o.y + 435}};
    const bool clicked = push_button(ui, download, i18n::translate("Download..."),
                                     can ? ButtonKind::Normal : ButtonKind::Disabled, false)
                             .clicked() &&
                         can;
    // The button and Enter take the selected article, a double click takes the row it hit. Enter
    // is consumed only when this list has focus and a selection, so otherwise the key is left for
    // other controls.
    std::optional<std::size_t> taken;
    if (clicked)
        taken = selected;
    else if (out.double_clicked)
        taken = valid(out.double_clicked, articles.size());
    else if (selected && ui.ctx().focused() == Id::of("row-list", "rss-articles") &&
             consume_key_press(ui.ctx(), Key::Enter, ui.viewport()))
        taken = selected;
    // The button is already disabled for an article without a torrent; this test stops a double
    // click or Enter on one as well.
    if (taken && !articles[*taken].torrent.empty()) action = {Kind::Download, {}, articles[*taken].torrent};
    const model::Article* article = selected ? &articles[*selected] : nullptr;
    const app::StatusLine line = app::feeds_status_line(s.add_error, feed, article, failure);
    (void)show_fitted_label(ui, o.x + 264, o.y + 429, line.text,
                            colour(line.tone == app::LineTone::Error ? TR::Error : TR::TextMuted), o.x + 620,
                            "rss-status");
    readable_text(ui, Rect{{o.x + 264, o.y + 416}, {o.x + 620, o.y + 434}}, "rss-status", line.text);
}

void minutes_row(Ui& ui, RssWindowState& s, Vec2 o, const RssEditor& edit) {
    const std::string_view every = i18n::translate("Check feeds every");
    const Rect caption = caption_at(ui, o.x + 22, o.y + 482, every, colour(TR::Text));
    // The box starts after the measured caption, because translations differ in length. A caption
    // 101.3 wide counts as 102, so the box runs from 130 to 174 and "minutes" starts at 180, all
    // relative to o.x.
    const float x = o.x + 22 + std::ceil(caption.max.x - caption.min.x) + 6;
    const std::string before = s.minutes;
    (void)framed_text_box(ui, mirror(Rect{{x, o.y + 467}, {x + 44, o.y + 489}}), s.minutes, true, false,
                          BoxReading::LeftToRight);
    // The text is normalised before it is compared with the earlier one, so typing that normalises
    // back to the same text sends no edit.
    s.minutes = app::minutes_box_text(s.minutes);
    (void)caption_at(ui, x + 44 + 6, o.y + 482, i18n::translate("minutes"), colour(TR::Text));
    // The interval follows the box as it is typed (from 5 minutes on), saved by the core.
    if (s.minutes != before) (void)edit({app::MinutesEdit{s.minutes}});
}

}  // namespace

RssPageAction rss_feeds_page(Ui& ui, RssWindowState& s, Vec2 o, const model::RssStore& store,
                             const FeedReadings& readings, const RssEditor& edit) {
    // One action serves the whole frame. The parts run in order and a later one overwrites what an
    // earlier one asked for.
    RssPageAction action;
    add_row(ui, s, o, edit, action);
    feed_list(ui, s, o, store, readings.being_read, edit, action);
    // Looked up only after add_row and feed_list, since their edits can change store.feeds and the
    // selection. A pointer taken earlier could refer to a removed feed.
    const auto selected = valid(s.feeds.selected, store.feeds.size());
    const model::Feed* feed = selected ? &store.feeds[*selected] : nullptr;
    // Without a chosen feed the lookup becomes end(), so "no feed" and "no failure" both reach
    // article_list as a null failure.
    const auto failed = feed ? readings.failures.find(feed->id) : readings.failures.end();
    article_list(ui, s, o, feed, failed == readings.failures.end() ? nullptr : &failed->second, action);
    minutes_row(ui, s, o, edit);
    return action;
}

}  // namespace kzo::window
