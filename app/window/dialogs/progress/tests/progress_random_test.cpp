// Random download snapshots through the progress window: its texts, its glide, its piece maps and whole
// frames of the window over the fake door, with sizes near 2^64, positions below their starts, rows out of
// order and odd phases. Nothing crashes, percentages stay within 0..100, the texts the window always shows
// are never empty, the bar's columns stay in 0..510 and the grid's cells in 0..922.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "app/core/view/list/visible_rows.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_texts.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"
#include "app/window/dialogs/progress/torrent_pieces.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/message_format.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using model::DownloadStatus;
using testing::FakeWindowModel;
using testing::Harness;

// Fixed seeds give the same draws on each run, so a failing round comes back. Values are taken
// from the engine by remainder, not through a standard distribution, whose results may differ
// between libraries.
struct Random {
    std::mt19937_64 gen;
    explicit Random(std::uint64_t seed) : gen(seed) {}
    // The result lies in 0 .. n-1, so below(4) gives 0 to 3. An n of 0 returns 0, because a
    // remainder by 0 is undefined.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : gen() % n; }
    bool coin() { return below(2) == 0; }
    // A byte count: small, large, near 2^64 or exactly at an edge.
    std::uint64_t count() {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        // Each of the six kinds is equally likely, so edge values turn up far more often than
        // plain 64-bit draws would give them.
        switch (below(6)) {
            case 0:
                return 0;
            case 1:
                return below(1000);
            case 2:
                return below(1ULL << 40);
            case 3:
                // One of the three largest values: adding as little as 3 to any of them wraps
                // round.
                return kMax - below(3);
            case 4:
                // A power of two from 2^0 to 2^63. The bound of 64 keeps the shift within the
                // type's width.
                return 1ULL << below(64);
            default:
                return gen();
        }
    }
    std::optional<std::uint64_t> maybe_count() {
        if (coin()) return std::nullopt;
        return count();
    }
};

// The fields are drawn apart from each other, so they may contradict one another: more bytes done
// than the size, or a phase that does not fit the figures.
engine::Snapshot random_snapshot(Random& r) {
    engine::Snapshot s;
    s.state = static_cast<engine::RunState>(r.below(9));
    s.size = r.maybe_count();
    s.bytes_done = r.count();
    s.speed = r.count();
    // Runs from -1.00 (draw 0) to 1.99 (draw 299), so fractions below 0 and above 1 are covered
    // too.
    if (r.coin()) s.fraction = static_cast<float>(r.below(300)) / 100.0f - 1.0f;
    const std::uint64_t segments = r.below(20);
    // The three numbers of a segment are in no order. A position below its start would wrap to a
    // huge count if it were subtracted without a check.
    for (std::uint64_t i = 0; i < segments; ++i) s.segments.push_back({r.count(), r.count(), r.count()});
    // Half the snapshots get at most 4 rows, the others up to 199, so both short and very long
    // connection lists are drawn.
    const std::uint64_t rows = r.coin() ? r.below(5) : r.below(200);
    for (std::uint64_t i = 0; i < rows; ++i) {
        engine::ConnectionRow row;
        row.state = static_cast<net::ConnectionState>(r.below(6));
        row.bytes = r.count();
        row.index = static_cast<std::uint32_t>(r.below(10000));
        row.start = r.count();
        row.position = r.count();
        row.speed = r.count();
        // Half of the limited rows keep no limit, so the texts must cope with that state when no
        // host or number comes with it.
        if (row.state == net::ConnectionState::Limited && r.coin())
            row.limit = net::ConnectionLimit{"example.test", static_cast<std::uint32_t>(r.below(5))};
        s.rows.push_back(row);
    }
    if (r.coin()) s.detail.after_fraction = static_cast<float>(r.below(300)) / 100.0f - 1.0f;
    // The error text has 0, 30000 or 60000 letters; an error with empty words is thus among the
    // cases.
    if (r.coin()) s.error = engine::RunError::Words{std::string(r.below(3) * 30000, 'e')};
    return s;
}

model::Item random_item(Random& r, std::uint64_t id) {
    model::Item item;
    item.id = id;
    item.status = static_cast<DownloadStatus>(r.below(5));
    // The long form has 0 to 60000 letters, then a right-to-left override and a line break. With 0
    // letters only the override, ".exe" and the break are left.
    item.file_name = r.coin() ? "file.iso" : std::string(r.below(4) * 20000, 'n') + "\u202e.exe\n";
    item.url = "http://example.test/" + item.file_name;
    item.size = r.maybe_count();
    item.downloaded = r.count();
    return item;
}

// A live run may come without a snapshot, and a snapshot without a live run, because the two are
// drawn separately.
app::ProgressFacts random_facts(Random& r) {
    app::ProgressFacts f;
    f.live_run = r.coin();
    if (r.below(4) != 0) f.snapshot = random_snapshot(r);
    f.running = r.below(10);
    if (r.coin()) f.shown_limit = app::ShownLimit{r.coin(), r.count()};
    if (r.coin()) f.run_limit = r.count();
    return f;
}

// The whole percentage a title leads with, if any.
std::optional<long long> title_percent(const std::string& title) {
    const std::string plain = i18n::strip_isolates(title);
    const auto sign = plain.find("% ");
    // For "25% file.iso" the sign is found at 2 and "25" is read. The random names hold no "% " of
    // their own, so a title without a percentage gives none.
    if (sign == std::string::npos || sign == 0) return std::nullopt;
    return std::atoll(plain.substr(0, sign).c_str());
}

TEST(ProgressWindowRandom, TextsAndFiguresKeepTheirBoundsForAnySnapshot) {
    Random r(20261229);
    for (int n = 0; n < 3000; ++n) {
        // Names the round in a failure. The generator runs on from round to round, so replaying
        // round n means running from 0 again.
        SCOPED_TRACE(n);
        const model::Item item = random_item(r, 1);
        const app::ProgressFacts facts = random_facts(r);
        // The snapshot's count is taken only for a live run that has one; otherwise the record's
        // own count stands.
        const std::uint64_t done =
            facts.live_run && facts.snapshot ? facts.snapshot->bytes_done : item.downloaded;
        const std::optional<double> fraction = app::progress_fraction(item, done);
        if (fraction) {
            ASSERT_GE(*fraction, 0.0);
            ASSERT_LE(*fraction, 1.0);
        }
        const std::optional<long long> percent = title_percent(progress_title(item.file_name, fraction));
        // The title leads with a percentage exactly when the fraction is known, neither more nor
        // less often.
        ASSERT_EQ(percent.has_value(), fraction.has_value());
        if (percent) {
            ASSERT_GE(*percent, 0);
            ASSERT_LE(*percent, 100);
        }
        app::RunFacts run;
        run.live_run = facts.live_run;
        const double speed = static_cast<double>(r.count());
        ASSERT_FALSE(progress_status_text(item, facts, run, speed).empty());
        ASSERT_FALSE(downloaded_text(done, fraction).empty());
        (void)transfer_rate_text(item, facts, speed, r.coin());
        const RunButton button = run_button(item, facts);
        ASSERT_FALSE(button.caption.empty());
        // A disabled button must carry no action, so that nothing could be asked of the core
        // through it.
        ASSERT_TRUE(button.enabled || button.action == app::ProgressActionKind::None);
        (void)is_finishing(facts.snapshot);
        (void)shows_wide_error(item, facts);
        if (facts.snapshot)
            for (const engine::ConnectionRow& row : facts.snapshot->rows) (void)connection_info_text(row);

        // The glide over a sequence of such figures never shows more than is done, nor a fraction past 1.
        ProgressGlide glide;
        double now = static_cast<double>(r.below(1000));
        // The same glide is carried through four steps, so each starts from the figures the one
        // before left. The counts are drawn afresh and may fall as well as rise.
        for (int step = 0; step < 4; ++step) {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> segments;
            const std::uint64_t count = r.below(6);
            for (std::uint64_t i = 0; i < count; ++i) segments.emplace_back(r.count(), r.count());
            const std::uint64_t step_done = r.count();
            const ProgressShown shown =
                glide_progress(glide, segments, step_done, r.below(5) == 0, fraction, item.size, now);
            ASSERT_GE(shown.done, 0.0);
            // The tiny relative margin allows for rounding: a double cannot hold every whole
            // number above 2^53. For 0 bytes the bound is exactly 0.
            ASSERT_LE(shown.done, static_cast<double>(step_done) * (1 + 1e-12));
            if (shown.fraction) {
                ASSERT_GE(*shown.fraction, 0.0);
                ASSERT_LE(*shown.fraction, 1.0);
            }
            // Moves the clock by 0 to 0.999 s, so a step may fall at the same instant, in the
            // middle of a glide or after its longest time of 0.5 s.
            now += static_cast<double>(r.below(1000)) / 1000.0;
        }
    }
}

TEST(ProgressWindowRandom, PieceMapsStayWithinTheirColumnsAndCells) {
    Random r(923);
    // Besides 0 and 1 these include counts next to each other around the sizes of the bar and the
    // grid, where the mapping turns from pieces spread over places to places that share pieces.
    const std::uint64_t counts[] = {0, 1, 2, 510, 511, 512, 922, 923, 924, 71, 4096, 200000};
    for (int n = 0; n < 200; ++n) {
        // The first 12 rounds walk the list above, the rest draw up to 299999 pieces. The 12 must
        // match the list's length, or an added count would not be tried.
        const std::uint64_t pieces = n < 12 ? counts[n] : r.below(300000);
        SCOPED_TRACE(pieces);
        std::vector<std::uint8_t> have(pieces);
        for (auto& h : have) h = static_cast<std::uint8_t>(r.below(3) == 0 ? 0 : 1);
        const std::vector<bool> columns = bar_columns(have);
        ASSERT_EQ(columns.size(), kBarColumns);
        if (pieces == 0) {
            ASSERT_EQ(std::ranges::count(columns, true), 0) << "without pieces every column is missing";
        }
        // The first column not yet covered. Each run must start there and the last must end at the
        // bar's end, which rules out gaps and overlaps.
        std::uint64_t next = 0;
        for (const ColumnRun& run : column_runs(columns)) {
            ASSERT_EQ(run.first, next) << "runs cover the bar in order";
            ASSERT_LE(run.first, run.last);
            ASSERT_LE(run.last, kBarColumns - 1);
            next = run.last + 1;
        }
        ASSERT_EQ(next, columns.size());
        const std::vector<CellState> cells = grid_cells(have);
        ASSERT_EQ(cells.size(), std::min<std::uint64_t>(pieces, kGridCells));
        const std::uint64_t slots = std::min<std::uint64_t>(pieces, kGridCells);
        // Strides of 1 to 50 sample the slots instead of trying them all. With no pieces the loop
        // does not run, so no span is asked for among 0 slots.
        for (std::uint64_t slot = 0; slot < slots; slot += 1 + r.below(50)) {
            const PieceSpan span = slot_pieces(slot, slots, pieces);
            // The span includes lo and excludes hi, so this demands at least one piece for every
            // slot tried.
            ASSERT_LT(span.lo, span.hi) << slot;
            ASSERT_LE(span.hi, pieces) << slot;
        }
        // Without pieces, slots - 1 would wrap to the largest number.
        if (slots > 0) {
            ASSERT_EQ(slot_pieces(slots - 1, slots, pieces).hi, pieces) << "the last slot ends the pieces";
        }
    }
}

// Whole frames of the window: each random download drawn for a few passes with new figures each pass.
TEST(ProgressWindowRandom, TheWindowDrawsAnySnapshotWithAStatusAndARunButton) {
    Random r(7);
    for (int n = 0; n < 24; ++n) {
        SCOPED_TRACE(n);
        Harness h({.gpu = false});
        FakeWindowModel door;
        WindowsState windows;
        door.state.add_item(random_item(r, 1));
        app::ProgressWindowState w;
        w.id = 1;
        w.details_shown = r.coin();
        w.tab = static_cast<std::uint8_t>(r.below(3));
        door.progress_states.push_back(w);
        const auto frame = [&](Ui& root) { progress_windows_step(door, windows, root, {}); };
        for (int pass = 0; pass < 4; ++pass) {
            // The facts are replaced whole, so between two passes a run may start, end, lose its
            // snapshot or change its size.
            door.progress_by_id[1] = random_facts(r);
            h.run(frame, 2);
        }
        h.run_until_idle(frame);
        const std::string dump = h.access_dump(dialog_window_id(progress_window_name(1)));
        // Must come before the page is read below: with an empty list there would be no first
        // element.
        ASSERT_FALSE(door.progress_states.empty()) << "nothing closed it";
        ASSERT_NE(dump.find("button \""), std::string::npos) << dump.substr(0, 2000);
        if (door.progress_states[0].tab == 0) {
            const auto status = dump.find("Status: ");
            ASSERT_NE(status, std::string::npos) << dump.substr(0, 2000);
            // "Status: " is 8 characters long, so this looks at the first one of the text itself;
            // a quote there means that the text ended at once.
            ASSERT_NE(dump[status + 8], '"') << "an empty status";
        }
    }
}

}  // namespace
}  // namespace kzo::window
