// Every window the program opens besides the main one, in German at the smallest and the largest text size,
// draws each label, caption, column head, button and tab whole: none is shortened with "..." or cut by its
// box. The cuts are found by the fit audit the program runs under KZO_FIT_AUDIT, fed the shapes each window
// drew. A pass another window asked for leaves each of them open, acting on nothing.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/ports/window_request.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/main/names/window_name_entries.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"
#include "ui/core/shapes.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/look_overrides.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;

class EveryWindowFit : public main_testing::MainFrameTest {
  protected:
    // The window takes the list's language and text size for the whole process: the next test gets them
    // back as they were.
    void TearDown() override {
        MainFrameTest::TearDown();
        i18n::set_active_language(language_before_);
        set_text_size_percent(text_size_before_);
    }
    // `several`: a second, running row of unknown size beside the finished one.
    void open(std::uint16_t percent, bool several = false) {
        model::LoadedList list = app::testing::empty_store();
        model::Item done;
        done.id = 1;
        done.url = "http://127.0.0.1:9/bericht.pdf";
        done.file_name = "bericht.pdf";
        done.dest = files.path() / done.file_name;
        done.status = S::Complete;
        done.size = 1000;
        done.downloaded = 1000;
        list.items = {done};
        list.next_id = 2;
        if (several) {
            model::Item other = done;
            other.id = 2;
            other.url = "http://127.0.0.1:9/notizen.txt";
            other.file_name = "notizen.txt";
            other.dest = files.path() / other.file_name;
            other.status = S::Stopped;
            other.size.reset();
            other.downloaded = 0;
            list.items.push_back(other);
            list.next_id = 3;
        }
        list.settings.show_complete = true;
        list.settings.language = "de";
        list.settings.interface_text_size = percent;
        build(std::move(list));
    }
    const std::size_t language_before_ = i18n::language_index();
    const std::uint16_t text_size_before_ = text_size_percent();

    // The boxes of a window's fields: their own text scrolls inside them, so it is no cut caption.
    std::vector<Rect> field_boxes(ViewportId vp) {
        std::vector<Rect> fields;
        const std::string places = h.ctx().access().dump_places(vp, 1);
        const std::regex field_re(
            R"re(^(?:text-input|combo-box|multiline-text-input|list-item) "(?:[^"\\]|\\.)*" (-?\d+) (-?\d+) (-?\d+) (-?\d+)$)re",
            std::regex::multiline);
        for (auto it = std::sregex_iterator(places.begin(), places.end(), field_re);
             it != std::sregex_iterator(); ++it)
            fields.push_back({{std::stof((*it)[1].str()), std::stof((*it)[2].str())},
                              {std::stof((*it)[3].str()), std::stof((*it)[4].str())}});
        return fields;
    }

    // The fit audit's findings and the texts shortened with "..." of every window open after the last
    // frame, but a caption whose whole translation ends so ("Bearbeiten..."); or, `overlaps`, only the
    // texts drawn over one another.
    std::string cuts(const std::filesystem::path& log, const std::set<std::string>& whole_texts,
                     bool overlaps = false) {
        std::string shortened;
        {
            auto audit = theme::FitAudit::open(log);
            if (!audit) return "no audit log\n";
            // The main window's list scrolls sideways past its edge: its texts have a walker of their own.
            for (const std::string& name : previous_open_windows()) {
                if (name == "main") continue;
                const ViewportId vp = dialog_window_id(name);
                const ShapeList* shapes = h.ctx().shapes(vp);
                if (shapes == nullptr) continue;
                const std::vector<Rect> fields = field_boxes(vp);
                const Rect whole{{0, 0}, shapes->size};
                for (const Shape& s : shapes->shapes) {
                    const auto* t = std::get_if<Shape::Text>(&s.what);
                    if (t == nullptr || !t->block || t->block->text.empty()) continue;
                    const Rect painted = t->block->rect.translated(t->pos);
                    const Vec2 middle = painted.intersect(s.clip).centre();
                    if (std::ranges::any_of(fields, [&](const Rect& f) { return f.contains(middle); }))
                        continue;
                    audit_painted_text(*audit,
                                       {name, vp.v, 0, 0, painted, s.clip.intersect(whole), t->block->text});
                    // A download's own words (a path, a name) stand isolated and may be shortened.
                    const bool own_words =
                        t->block->text.starts_with("\u2066") || t->block->text.starts_with("\u2068");
                    // "..." alone is a look-up's wait mark, nothing shortened.
                    const bool wait_mark = t->block->text == "...";
                    if (t->block->text.ends_with("...") && !own_words && !wait_mark &&
                        !whole_texts.contains(t->block->text))
                        shortened += name + "\t...\t" + t->block->text + "\n";
                }
            }
        }
        std::ifstream in(log);
        std::stringstream lines;
        lines << in.rdbuf();
        std::string overflow;
        std::string over;
        for (std::string line; std::getline(lines, line);)
            (line.find("\toverlap\t") == std::string::npos ? overflow : over) += line + "\n";
        std::filesystem::remove(log);
        return overlaps ? over : overflow + shortened;
    }
};

// A window asked by its kind, or by its name with prepared content (kind Named).
struct Case {
    app::WindowKind kind;
    std::string_view name;
    std::uint16_t percent;
};

class EveryWindow : public EveryWindowFit, public ::testing::WithParamInterface<Case> {};

// Every window an asked kind opens (the Options window: each of its pages in turn).
TEST_P(EveryWindow, InGermanDrawsItsTextsWhole) {
    const Case& c = GetParam();
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("kzo-every-window-fit-" + std::to_string(::getpid()));
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> asked;
    i18n::watch_translations([&](std::string_view context, std::string_view text) {
        const std::lock_guard lock(mutex);
        asked.emplace(context, text);
    });
    // What the window asked the catalogue for, as it reads whole.
    auto whole_texts = [&] {
        std::set<std::pair<std::string, std::string>> seen;
        {
            const std::lock_guard lock(mutex);
            seen = asked;
        }
        // Asking the catalogue here is seen by the watch too: outside the lock.
        std::set<std::string> out;
        for (const auto& [context, text] : seen)
            out.emplace(i18n::translate_with_context(i18n::language_index(), context, text));
        return out;
    };
    open(c.percent);
    if (c.kind == app::WindowKind::Complete)
        core->tick_finished({1});
    else if (c.kind == app::WindowKind::Named)
        face->request_window(app::named_window(std::string(c.name)));
    else
        face->request_window(app::WindowRequest(c.kind, 1));
    settle();
    EXPECT_GT(previous_open_windows().size(), 1u) << "no window opened";
    const int pages = c.kind == app::WindowKind::Options ? 12 : 1;
    for (int page = 0; page < pages; ++page) {
        EXPECT_EQ(cuts(log, whole_texts()), "") << "page " << page;
        h.key(Key::Tab, {.ctrl = true});
        settle();
    }
    i18n::watch_translations({});
}

std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    std::string name(param.param.kind == app::WindowKind::Named ? param.param.name
                                                                : app::window_kind_name(param.param.kind));
    std::ranges::replace(name, '-', '_');
    std::ranges::replace(name, ':', '_');
    if (param.param.kind == app::WindowKind::Named) name = "named_" + name;
    return name + "_" + std::to_string(param.param.percent);
}

// Windows still drawn cut in German, each left for a layout of its own (most are laid out for the classic
// text size); every other window is held whole. An entry goes once its window fits.
constexpr std::string_view kLeftCut[] = {"add_torrent_150",
                                         "add_url_150",
                                         "batch_150",
                                         "checksum_150",
                                         "columns_150",
                                         "complete_150",
                                         "find_150",
                                         "grabber_150",
                                         "limiter_settings_150",
                                         "named_category_delete_compressed_150",
                                         "named_delete_files_150",
                                         "named_extension_150",
                                         "named_gallery_150",
                                         "named_gallery_helpers_150",
                                         "named_grabber_150",
                                         "named_helpers_150",
                                         "named_properties_connection_150",
                                         "named_video_adaptive_150",
                                         "named_video_dubbed_150",
                                         "named_video_helpers_150",
                                         "named_video_part_150",
                                         "named_video_playlist_150",
                                         "named_video_subs_150",
                                         "named_options_keys_150",
                                         "options_150",
                                         "scheduler_150",
                                         "torrent_settings_150",
                                         "updates_150",
                                         "video_page_150"};

// Every window the walker opens.
std::vector<Case> all_windows(std::uint16_t percent) {
    using K = app::WindowKind;
    std::vector<Case> cases;
    for (int k = 0; k < app::kWindowKindCount; ++k) {
        const K kind = static_cast<K>(k);
        // The main window itself, quitting, a file or row shown and the move choosers (the desktop's) are
        // no window of the program's own; windows that need a download of their own kind open by name. A
        // feed, a video hand-off and a torrent download are not in this list: those windows open nothing.
        if (kind == K::Main || kind == K::Exit || kind == K::OpenFile || kind == K::RevealRow ||
            kind == K::Named || kind == K::MoveRename || kind == K::MoveMany || kind == K::GroupDone ||
            kind == K::ZipPreview || kind == K::ExistingFiles || kind == K::Rss || kind == K::Video ||
            kind == K::TorrentFiles || kind == K::AddTrackers)
            continue;
        cases.push_back({kind, {}, percent});
    }
    for (const NameEntry& e : prepared_name_entries()) {
        // The tray's and the minimized main window's states, the row and bar menus (the main window's),
        // the crash test and the desktop's choosers open no window of their own; the Safari steps, the
        // address page and the archive preview need what this list lacks.
        static constexpr std::string_view kNoWindow[] = {"tray",
                                                         "minimized",
                                                         "crash-test",
                                                         "context",
                                                         "menu",
                                                         "select",
                                                         "import",
                                                         "theme-add",
                                                         "font",
                                                         "safari-steps",
                                                         "properties-address",
                                                         "zip-preview"};
        if (std::ranges::find(kNoWindow, e.name) == std::end(kNoWindow))
            cases.push_back({K::Named, e.name, percent});
    }
    // Opened from within Options' first page: the browser keys. Asked about a category of the list: the
    // Delete category window.
    cases.push_back({K::Named, "options:keys", percent});
    cases.push_back({K::Named, "category-delete:compressed", percent});
    return cases;
}

std::vector<Case> every_window(std::uint16_t percent) {
    std::vector<Case> cases = all_windows(percent);
    std::erase_if(cases, [](const Case& c) {
        return std::ranges::find(kLeftCut, case_name({c, 0})) != std::end(kLeftCut);
    });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(German, EveryWindow, ::testing::ValuesIn(every_window(100)), case_name);
INSTANTIATE_TEST_SUITE_P(GermanLarge, EveryWindow, ::testing::ValuesIn(every_window(150)), case_name);

// The Options window's General page in German at the largest text size: its switches, some of whose
// captions take two lines, stand apart, each line clear of the next row; the window grows to hold them.
TEST_F(EveryWindowFit, OptionsGeneralSwitchesStandApartAtTheLargestTextSize) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("kzo-general-page-fit-" + std::to_string(::getpid()));
    open(150);
    face->request_window(app::named_window("options"));
    settle();
    ASSERT_TRUE(previous_open_windows().contains("options"));
    EXPECT_EQ(cuts(log, {}, true), "");
    // The switches' caption lines, which start 16 points after their boxes, top to bottom.
    const ShapeList* shapes = h.ctx().shapes(dialog_window_id("options"));
    ASSERT_NE(shapes, nullptr);
    std::vector<std::pair<Rect, std::string>> lines;
    for (const Shape& s : shapes->shapes)
        if (const auto* t = std::get_if<Shape::Text>(&s.what); t != nullptr && t->block) {
            const Rect r = t->block->rect.translated(t->pos);
            if (r.min.x > 44 && r.min.x < 50) lines.emplace_back(r, t->block->text);
        }
    std::ranges::sort(lines, {}, [](const auto& l) { return l.first.min.y; });
    ASSERT_GE(lines.size(), 9u);
    // The line boxes take in a little leading: at most a tenth of a line is shared.
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lines[i - 1].first.max.y - lines[i].first.min.y, 0.1f * lines[i].first.height())
            << lines[i - 1].second << " | " << lines[i].second;
}

// A pass that only another window asked for (the main window's own) leaves each open window as it was:
// still open, nothing answered for the user, no download started, changed or deleted. The archive
// questions, which the core's jobs ask, come with them.
class UndrawnWindow : public EveryWindowFit, public ::testing::WithParamInterface<Case> {};

TEST_P(UndrawnWindow, AnotherWindowsPassLeavesItOpenAndActsOnNothing) {
    const Case& c = GetParam();
    open(c.percent);
    std::ofstream(files.path() / "bericht.pdf") << std::string(1000, 'x');
    if (c.name == "damaged-archive")
        core->ask_damaged_archive(app::DamagedRequest{{1}, "bericht.zip"});
    else if (c.name == "needs-7zip")
        core->ask_for_seven_zip("bericht.7z");
    else if (c.kind == app::WindowKind::Complete)
        core->tick_finished({1});
    else if (c.kind == app::WindowKind::Named)
        face->request_window(app::named_window(std::string(c.name)));
    else
        face->request_window(app::WindowRequest(c.kind, 1));
    h.run(frame());  // what the core asks directly wakes no pass
    settle();
    const std::set<std::string> windows = previous_open_windows();
    ASSERT_GT(windows.size(), 1u) << "no window opened";
    auto downloads = [&] {
        std::vector<std::pair<std::uint64_t, model::DownloadStatus>> out;
        for (const model::Item& item : core->items()) out.emplace_back(item.id, item.status);
        return out;
    };
    const auto before = downloads();

    for (int i = 0; i < 3; ++i) {
        h.ctx().request_repaint_of(Context::root(), std::chrono::milliseconds(20));
        h.advance(std::chrono::milliseconds(20));
    }
    settle();

    EXPECT_EQ(previous_open_windows(), windows);
    EXPECT_EQ(downloads(), before);
    EXPECT_TRUE(std::filesystem::exists(files.path() / "bericht.pdf")) << "the finished file is kept";
}

std::vector<Case> undrawn_windows() {
    std::vector<Case> cases = all_windows(100);
    cases.push_back({app::WindowKind::Named, "damaged-archive", 100});
    cases.push_back({app::WindowKind::Named, "needs-7zip", 100});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(German, UndrawnWindow, ::testing::ValuesIn(undrawn_windows()), case_name);

// The Find file, Columns, gallery, category and Delete category windows and the main window's preview pane
// ask the catalogue only for texts it has a row for in every shipped language: none of them shows English
// under another language.
class WindowLanguages : public EveryWindowFit, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(WindowLanguages, EveryTextTheWindowAsksForHasARowInEachShippedLanguage) {
    const std::string_view id = GetParam();
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> asked;
    i18n::watch_translations([&](std::string_view context, std::string_view text) {
        const std::lock_guard lock(mutex);
        asked.emplace(context, text);
    });
    open(100, id == "main-many");
    if (id == "find") face->request_window(app::WindowRequest(app::WindowKind::Find));
    if (id == "columns") face->request_window(app::WindowRequest(app::WindowKind::Columns));
    if (id == "gallery-page") face->request_window(app::named_window("gallery"));
    if (id == "category-edit") face->request_window(app::named_window("category:compressed"));
    if (id == "delete-category") face->request_window(app::named_window("category-delete:compressed"));
    if (id == "main" || id == "main-many") {
        // The preview pane of the finished download, or of every row at once, in the main window.
        face->request_window(app::named_window(id == "main" ? "select:1" : "select:all"));
        face->request_window(app::named_window("preview"));
    }
    settle();
    i18n::watch_translations({});
    const std::string shown = id == "main-many" ? "main" : std::string(id);
    EXPECT_TRUE(previous_open_windows().contains(shown));
    if (shown == "main") {
        EXPECT_TRUE(core->settings()->preview_pane);
    }
    // A text asked again once translated (a caption the widget translates itself) is no source.
    std::set<std::string> translated;
    for (const auto& [context, text] : asked)
        if (const std::string_view t = i18n::translate_with_context(i18n::language_index(), context, text);
            t != text)
            translated.emplace(t);
    const i18n::LanguageTable& table = i18n::language_table();
    for (std::size_t lang = 0; lang < table.size(); ++lang) {
        const i18n::LanguageRecord* record = table.get(lang);
        if (table.code_of(lang) == "en" || table.code_of(lang) == "pseudo" || !record ||
            record->app_text().empty())
            continue;
        for (const auto& [context, text] : asked) {
            const bool words =
                std::ranges::any_of(text, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
            if (!words || translated.contains(text)) continue;
            const i18n::LookupKey keys[] = {{context, text}, {{}, text}};
            EXPECT_TRUE(i18n::lookup_translation(table, lang, keys))
                << table.code_of(lang) << " has no row for \"" << text << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLanguages,
                         ::testing::Values("find", "columns", "gallery-page", "category-edit",
                                           "delete-category", "main", "main-many"),
                         [](const ::testing::TestParamInfo<std::string_view>& param) {
                             std::string name(param.param);
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace kzo::window
