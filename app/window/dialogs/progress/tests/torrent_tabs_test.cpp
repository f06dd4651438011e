// The torrent tabs of the progress window over the fake door: how each tab looks (access tree, shapes and
// pictures at two scales and in Arabic), tabs picked by the user, the Files tab's ticks handed to the door
// with the last wanted file kept, the empty table while nothing is known, and the pure maps and texts behind
// them (pieces to bar columns and grid cells, done texts, choices, the General tab's rows).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/torrent_pieces.hpp"
#include "app/window/dialogs/progress/torrent_rows.hpp"
#include "app/window/dialogs/progress/torrent_tabs.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "testing/environment.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

constexpr std::uint64_t kId = 7;
constexpr Vec2 kRoot{547, 450};

app::TorrentFileRow file(std::uint64_t index, std::string path, std::uint64_t size, bool wanted) {
    return {index, std::move(path), size, wanted};
}

// A torrent of three real files (a padding file between the first two), one left out, two peers, two
// trackers and 100 pieces of which some are there.
app::TorrentTabData sample_data() {
    app::TorrentTabData d;
    d.has_figures = true;
    d.downloaded = 1048576;
    d.live_peers = 2;
    d.known_peers = 14;
    d.files = std::make_shared<const std::vector<app::TorrentFileRow>>(std::vector<app::TorrentFileRow>{
        file(0, "Album/01 Opening.flac", 20971520, true), file(2, "Album/cover.jpg", 0, true),
        file(3, "Album/notes.txt", 4096, false)});
    d.file_done = {5242880, 0, 0, 4096};
    d.peers = {{"198.51.100.10:6881", "Transfer 2.0.9", 1048576, 16384}, {"[2001:db8::7]:51413", {}, 0, 0}};
    d.trackers = {"http://192.0.2.5:6969/announce", "udp://192.0.2.5:6969"};
    d.have.assign(100, 0);
    for (std::size_t i = 0; i < 40; ++i) d.have[i] = 1;
    d.have[70] = 1;
    d.piece_length = 262144;
    return d;
}

struct Tabs {
    FakeWindowModel door;
    bool mirrored = false;
    std::uint8_t tab = 0;
    Tabs() {
        door.add(kId, model::DownloadStatus::Downloading, "Album", [](model::Item& item) {
            model::TorrentSpec spec;
            spec.hash = "0123456789abcdef0123456789abcdef01234567";
            spec.folder = "/home/user/Downloads/Album";
            spec.uploaded = 524288;
            spec.seeded_secs = 3725;
            item.torrent = spec;
            item.downloaded = 2097152;
        });
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& ui) {
            std::optional<MirrorScope> scope;
            if (mirrored) scope.emplace(0.0f, kRoot.x);
            progress_torrent_tabs(ui, door, *door.find_item(kId), {0, 0}, tab);
        };
    }
};

bool shows(const Harness& h, std::string_view text) {
    return h.access_dump().find("\"" + std::string(text) + "\"") != std::string::npos;
}

// Passes until the file icons' pictures are decoded and drawn.
void settle(Harness& h, const std::function<void(Ui&)>& frame) {
    for (int i = 0; i < 4; ++i) {
        h.run_until_idle(frame);
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    h.run_until_idle(frame);
}

void check_tab_looks(float ppp, bool arabic) {
    // The built-in file icons, drawn in the frame that asks: the desktop's come later, from a thread.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp, .root_size = kRoot});
    Tabs t;
    t.mirrored = arabic;
    t.door.torrent_tabs[kId] = sample_data();
    settle(h, t.frame());
    const std::string scale = ppp == 1 ? "_ppp1" : "_ppp1.25";
    for (std::size_t tab = 0; tab < 5; ++tab) {
        const std::string name =
            std::string("dialogs/progress_torrent_tab") + std::to_string(tab) + (arabic ? "_ar" : "") + scale;
        if (tab > 0) {
            h.click_node("tab:" + std::string(i18n::translate(
                                      std::array{"Files", "Peers", "Trackers", "Pieces", "General"}[tab])));
            settle(h, t.frame());
        }
        SCOPED_TRACE(name);
        testing::expect_golden_text(h.access_dump(), name + "_access.txt");
        testing::expect_golden_text(h.shape_dump(), name + ".txt");
        if (h.gpu_skip_reason().empty()) testing::expect_golden(h.screenshot(), name + ".png");
    }
    KZO_SKIP_WITHOUT_GPU(h);
}

TEST(ProgressTorrentTabs, EachTabLooksAtOnePixelPerPoint) {
    check_tab_looks(1, false);
}
TEST(ProgressTorrentTabs, EachTabLooksAtOneAndAQuarter) {
    check_tab_looks(1.25f, false);
}
TEST(ProgressTorrentTabs, ArabicIsMirrored) {
    check_tab_looks(1, true);
}

// Every tab speaks German, and nothing it paints is cut.
TEST(ProgressTorrentTabs, InGermanEveryTabIsTranslatedAndFits) {
    LanguageScope german("de");
    testing::CatalogueWatch watch;
    Harness h({.gpu = false, .root_size = kRoot});
    Tabs t;
    t.door.torrent_tabs[kId] = sample_data();
    settle(h, t.frame());
    std::string cut;
    for (std::size_t tab = 0; tab < 5; ++tab) {
        if (tab > 0) {
            h.click_node("tab:" + std::string(i18n::translate(
                                      std::array{"Files", "Peers", "Trackers", "Pieces", "General"}[tab])));
            settle(h, t.frame());
        }
        const std::string c = testing::cut_texts(h, Context::root());
        if (!c.empty()) cut += std::to_string(tab) + ":\n" + c;
    }
    EXPECT_EQ(cut, "");
    // The Pieces tab's header is a count its table hands through the catalogue once more.
    const std::string pieces = pieces_count_text(41, 100, 262144, true);
    EXPECT_EQ(watch.missing({pieces, "Album/01 Opening.flac", "Album/cover.jpg", "Album/notes.txt",
                             "Transfer 2.0.9", "0123456789abcdef0123456789abcdef01234567",
                             "/home/user/Downloads/Album", "http://192.0.2.5:6969/announce",
                             "udp://192.0.2.5:6969"}),
              "");
}

TEST(ProgressTorrentTabs, APickedTabShowsItsTableAtOnceAndIsKept) {
    Harness h({.gpu = false, .root_size = kRoot});
    Tabs t;
    t.door.torrent_tabs[kId] = sample_data();
    h.run_until_idle(t.frame());
    EXPECT_TRUE(shows(h, "Album/01 Opening.flac"));
    h.click_node("tab:Peers");
    h.run_until_idle(t.frame());
    EXPECT_TRUE(shows(h, "198.51.100.10:6881"));
    EXPECT_FALSE(shows(h, "Album/01 Opening.flac"));
    h.click_node("tab:Trackers");
    h.run_until_idle(t.frame());
    EXPECT_TRUE(shows(h, "udp://192.0.2.5:6969"));
    t.door.torrent_tabs[kId].trackers.clear();
    h.run(t.frame());
    EXPECT_TRUE(shows(h, "None: peers come from the DHT and other peers"));
    h.click_node("tab:General");
    h.run_until_idle(t.frame());
    EXPECT_TRUE(shows(h, "2 connected, 14 known"));
    EXPECT_TRUE(shows(h, "0123456789abcdef0123456789abcdef01234567"));
    // Every frame asks the door again for this download's figures.
    EXPECT_GE(t.door.torrent_tabs_asked.size(), 4u);
    EXPECT_EQ(t.door.torrent_tabs_asked.back(), kId);
}

TEST(ProgressTorrentTabs, UntickingAFileHandsTheChoiceOnAndTheLastWantedFileStays) {
    Harness h({.gpu = false, .root_size = kRoot});
    Tabs t;
    t.door.torrent_tabs[kId] = sample_data();
    h.run_until_idle(t.frame());
    // Leaving the cover out: the opening alone, of its size.
    h.click_node("check-box:Album/cover.jpg");
    h.run_until_idle(t.frame());
    h.run(t.frame());  // the next frame shows what the door took
    ASSERT_EQ(t.door.file_choices.size(), 1u);
    EXPECT_EQ(t.door.file_choices[0].first, kId);
    EXPECT_EQ(t.door.file_choices[0].second, (app::TorrentFileChoice{{0}, 20971520, false}));
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("check-box \"Album/cover.jpg\" unchecked"), std::string::npos) << dump;
    // The opening is the only wanted file now: unticking it changes nothing.
    h.click_node("check-box:Album/01 Opening.flac");
    h.run_until_idle(t.frame());
    h.run(t.frame());
    EXPECT_EQ(t.door.file_choices.size(), 1u);
    EXPECT_NE(h.access_dump().find("check-box \"Album/01 Opening.flac\" checked"), std::string::npos);
    // Ticking the other two back: every file, so the download keeps no choice.
    h.click_node("check-box:Album/cover.jpg");
    h.run_until_idle(t.frame());
    h.run(t.frame());
    h.click_node("check-box:Album/notes.txt");
    h.run_until_idle(t.frame());
    ASSERT_EQ(t.door.file_choices.size(), 3u);
    EXPECT_EQ(t.door.file_choices[2].second, (app::TorrentFileChoice{{0, 2, 3}, 20975616, true}));
}

TEST(ProgressTorrentTabs, NothingKnownShowsTheEmptyTableAndARunWithoutSessionEmptyTabs) {
    Harness h({.gpu = false, .root_size = kRoot});
    Tabs t;
    h.run_until_idle(t.frame());
    EXPECT_TRUE(shows(h, "Shown while the torrent is downloading.")) << h.access_dump();
    EXPECT_FALSE(shows(h, "Album/01 Opening.flac"));
    // A run whose session is gone: the tabs are there but empty; the ratio divides by the download's bytes.
    t.door.torrent_tabs[kId] = app::TorrentTabData{};
    h.click_node("tab:General");
    h.run_until_idle(t.frame());
    EXPECT_TRUE(shows(h, "0.25")) << h.access_dump();
    EXPECT_TRUE(shows(h, "0 of 0 (0 Bytes each)")) << h.access_dump();
}

TEST(ProgressTorrentTabs, HostileTextsStayOneCutLineAndHugeTorrentsStayBounded) {
    Harness h({.gpu = false, .root_size = kRoot});
    Tabs t;
    app::TorrentTabData d = sample_data();
    std::string huge(65536, 'x');
    huge[100] = '\n';
    const std::string evil = "bad\xE2\x80\xAEgpj.exe\r\nnext line";
    std::vector<app::TorrentFileRow> rows{file(0, huge, 1, true), file(1, evil, 1, true)};
    for (std::uint64_t i = 2; i < 50000; ++i) rows.push_back(file(i, "f" + std::to_string(i), 1, true));
    d.files = std::make_shared<const std::vector<app::TorrentFileRow>>(std::move(rows));
    d.peers = {{evil, evil, 0, 0}};
    d.have.assign(200000, 1);
    t.door.torrent_tabs[kId] = d;
    h.run_until_idle(t.frame());
    const std::string dump = h.access_dump();
    // The huge name is cut to one line; the override is closed inside its isolate, the breaks are spaces.
    const std::size_t at = dump.find("label \"xxx");
    ASSERT_NE(at, std::string::npos);
    const std::string line = dump.substr(at, dump.find('\n', at) - at);
    EXPECT_LT(line.size(), 1100u);
    EXPECT_TRUE(line.ends_with("...\""));
    EXPECT_NE(dump.find("bad\xE2\x80\xAEgpj.exe  next line\xE2\x80\xAC\xE2\x81\xA9"), std::string::npos)
        << dump;
    // Of 50,000 rows only those in view are made.
    EXPECT_EQ(dump.find("\"f10\""), std::string::npos);
    h.click_node("tab:Peers");
    h.run_until_idle(t.frame());
    EXPECT_NE(h.access_dump().find("gpj.exe  next line"), std::string::npos);
    h.click_node("tab:General");
    h.run_until_idle(t.frame());
    EXPECT_TRUE(shows(h, "200000 of 200000 (256.00 KB each)")) << h.access_dump();
}

TEST(TorrentPieces, SlotsMapPiecesByIntegerDivision) {
    struct Case {
        std::uint64_t slot, slots, pieces;
        PieceSpan want;
    } cases[] = {
        {0, 511, 1, {0, 1}},
        {510, 511, 1, {0, 1}},
        {255, 511, 2, {0, 1}},
        {256, 511, 2, {1, 2}},
        {0, 511, 0, {0, 0}},
        {921, 923, 924, {921, 922}},
        {922, 923, 924, {922, 924}},
        {500, 923, 923, {500, 501}},
        // 2^32 pieces: no overflow, each column its share.
        {510, 511, 1ull << 32, {4286562271ull, 1ull << 32}},
        {0, 923, std::numeric_limits<std::uint64_t>::max(), {0, 19985638216370045ull}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slot_pieces(c.slot, c.slots, c.pieces), c.want) << c.slot << " of " << c.slots;
}

TEST(TorrentPieces, BarColumnsGridCellsAndRuns) {
    // One piece there: every column complete, one cell had.
    const std::vector<std::uint8_t> one{1};
    EXPECT_EQ(std::ranges::count(bar_columns(one), true), 511);
    EXPECT_EQ(grid_cells(one), std::vector<CellState>{CellState::Have});
    // Two pieces, the second there: columns 256 on are complete.
    const std::vector<bool> two = bar_columns(std::vector<std::uint8_t>{0, 1});
    EXPECT_EQ(column_runs(two), (std::vector<ColumnRun>{{0, 255, false}, {256, 510, true}}));
    // No pieces: nothing complete, no cells.
    EXPECT_EQ(column_runs(bar_columns({})), (std::vector<ColumnRun>{{0, 510, false}}));
    EXPECT_TRUE(grid_cells({}).empty());
    // 923 pieces: one each; 924: the last cell holds two, one of them there.
    std::vector<std::uint8_t> have(924, 0);
    have[923] = 1;
    EXPECT_EQ(grid_cells(std::span(have).first(923)).size(), 923u);
    const std::vector<CellState> cells = grid_cells(have);
    ASSERT_EQ(cells.size(), 923u);
    EXPECT_EQ(cells[921], CellState::Missing);
    EXPECT_EQ(cells[922], CellState::Partial);
    have[922] = 1;
    EXPECT_EQ(grid_cells(have)[922], CellState::Have);
}

// The grid's mesh is kept between passes: a piece that arrives, a new scale or a mirrored layout makes it
// again, the same pieces draw the same vertices.
TEST(TorrentPieces, TheKeptGridFollowsThePiecesTheScaleAndTheMirror) {
    struct Look {
        std::size_t vertices = 0;
        bool has_have = false;
        float left = 0;
        bool operator==(const Look&) const = default;
    };
    const std::uint32_t have_colour = theme::theme_colour(theme::Role::PiecesHave).packed();
    for (const float ppp : {1.0f, 1.25f}) {
        SCOPED_TRACE(ppp);
        Harness h({.native_ppp = ppp, .gpu = false, .root_size = kRoot});
        std::vector<std::uint8_t> have(923, 0);
        bool mirrored = false;
        const auto frame = [&](Ui& ui) {
            std::optional<MirrorScope> scope;
            if (mirrored) scope.emplace(0.0f, kRoot.x);
            paint_piece_grid(ui, {0, 0}, piece_facts(ui, have));
        };
        const auto look = [&] {
            h.run(frame);
            const std::shared_ptr<const Mesh> mesh = h.ctx().mesh(Context::root());
            Look out;
            if (mesh == nullptr) return out;
            out.vertices = mesh->vertices.size();
            out.left = mesh->vertices.empty() ? 0 : mesh->vertices.front().pos.x;
            for (const Vertex& v : mesh->vertices) out.left = std::min(out.left, v.pos.x);
            out.has_have =
                std::ranges::any_of(mesh->vertices, [&](const Vertex& v) { return v.colour == have_colour; });
            return out;
        };
        const Look missing = look();
        EXPECT_GT(missing.vertices, 923u * 4) << "every cell, rounded";
        EXPECT_FALSE(missing.has_have);
        EXPECT_EQ(look(), missing) << "the same pieces, the same cells";
        have[500] = 1;
        const Look one = look();
        EXPECT_TRUE(one.has_have) << "the piece that came is shown at once";
        EXPECT_EQ(one.vertices, missing.vertices);
        mirrored = true;
        std::optional<LanguageScope> language;
        language.emplace("ar");
        const Look flipped = look();
        EXPECT_GT(flipped.left, one.left) << "mirrored, the grid moves to the right";
        EXPECT_TRUE(flipped.has_have);
        have.assign(2, 1);
        EXPECT_LT(look().vertices, missing.vertices) << "fewer pieces, fewer cells";
    }
}

// A window's kept counts are those of the flags it is shown now: one flag changed in place, the same flags
// in another vector, fewer flags, none.
TEST(TorrentPieces, KeptFactsAreTheShownFlagsOwn) {
    Harness h({.gpu = false, .root_size = kRoot});
    std::vector<std::uint8_t> have(200000, 0);
    for (std::size_t i = 0; i < have.size(); i += 3) have[i] = 1;
    const auto changes = std::to_array<std::function<void()>>({
        [] {},
        [&] { have[1] = 1; },
        [&] { have = std::vector<std::uint8_t>(have); },
        [&] { std::ranges::fill(have, 1); },
        [&] { have[199999] = 0; },
        [&] { have.resize(923); },
        [&] { have.clear(); },
        [&] { have.assign(5, 1); },
    });
    for (std::size_t step = 0; step < changes.size(); ++step) {
        SCOPED_TRACE(step);
        changes[step]();
        PieceFacts seen;
        h.run([&](Ui& ui) { seen = piece_facts(ui, have); });
        EXPECT_EQ(seen.had, static_cast<std::uint64_t>(std::ranges::count(have, 1)));
        EXPECT_EQ(seen.have.size(), have.size());
        EXPECT_EQ(seen.runs, column_runs(bar_columns(have)));
        EXPECT_EQ(seen.cells, grid_cells(have));
    }
}

TEST(TorrentRows, DoneTextsChoicesAndCounts) {
    EXPECT_EQ(file_done_text(file(0, "a", 0, true), 0), "100%");
    EXPECT_EQ(file_done_text(file(0, "a", 1000, true), 500), "50.0%");
    EXPECT_EQ(file_done_text(file(0, "a", 1000, false), 1000), "Skipped");
    EXPECT_EQ(file_done_text(file(0, "a", 1000, true), 5000), "100.0%") << "a figure past the size";
    app::TorrentTabData data;
    EXPECT_EQ(row_done(data, file(9, "a", 10, true)), 0u) << "past the per-file list";

    const std::vector<app::TorrentFileRow> rows{file(0, "a", 10, true), file(2, "b", 20, false),
                                                file(5, "c", 30, true)};
    EXPECT_EQ(toggled_choice(rows, 0), (app::TorrentFileChoice{{5}, 30, false}));
    EXPECT_EQ(toggled_choice(rows, 1), (app::TorrentFileChoice{{0, 2, 5}, 60, true}));
    EXPECT_EQ(toggled_choice(rows, 3), std::nullopt);
    const std::vector<app::TorrentFileRow> last{file(0, "a", 10, true), file(1, "b", 20, false)};
    EXPECT_EQ(toggled_choice(last, 0), std::nullopt) << "the last wanted file stays";

    EXPECT_EQ(tracker_rows({}), std::vector<std::string>{"None: peers come from the DHT and other peers"});
    EXPECT_EQ(share_ratio_text(500, 0), "0.00");
    EXPECT_EQ(share_ratio_text(1, 3), "0.33");
    EXPECT_EQ(pieces_count_text(std::vector<std::uint8_t>{1, 0, 1}, 16384, true),
              "2 of 3 pieces (16.00 KB each)");
}

TEST(TorrentRows, TheGeneralRowsFallBackToTheDownloadWithoutFigures) {
    model::Item item;
    item.downloaded = 1000;
    model::TorrentSpec spec;
    spec.hash = "abc";
    spec.uploaded = 250;
    spec.folder = "/srv/torrents";
    item.torrent = spec;
    const auto rows = general_rows(item, app::TorrentTabData{}, true);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::array<std::string, 2>{"Info hash", "abc"}));
    EXPECT_EQ(rows[2], (std::array<std::string, 2>{"Peers", ""}));
    EXPECT_EQ(rows[4], (std::array<std::string, 2>{"Share ratio", "0.25"}));
    EXPECT_EQ(rows[6], (std::array<std::string, 2>{"Saved in", "/srv/torrents"}));
    EXPECT_EQ(rows[7], (std::array<std::string, 2>{"Sharing", "Goes on after the download finishes"}));
    app::TorrentTabData live;
    live.has_figures = true;
    live.downloaded = 0;
    EXPECT_EQ(general_rows(item, live, false)[4][1], "0.00") << "nothing downloaded";
    EXPECT_EQ(general_rows(item, live, false)[7][1], "Stops when the download finishes");
}

}  // namespace
}  // namespace kzo::window
