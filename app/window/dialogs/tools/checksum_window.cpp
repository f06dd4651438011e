/*
 * Keeps a list of open checksum windows in the context's memory and runs it once per frame:
 * waiting requests add states, each state is drawn as its own window, and the states of closed
 * windows are erased. The typed text is the source of truth and is parsed anew wherever it is
 * needed. The hash check is an object shared with its worker, so the window polls its outcome and
 * lets go of it when the text changes. Answers are collected during the walk over the list and
 * given to the door after it.
 */
#include "app/window/dialogs/tools/checksum_window.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using State = app::ChecksumCheck::State;

// The Unicode left-to-right isolate, put round the digest so that a right-to-left layout does not
// reorder it.
constexpr char32_t kLeftToRight = 0x2066;

struct Status {
    std::string text;
    TR role = TR::Text;
};

// The pattern is translated with its {algorithm} placeholder still in it, and the algorithm's name
// is filled in afterwards.
std::string algorithm_text(std::string_view pattern, const model::Hash& hash) {
    return i18n::format_named(i18n::translate(pattern),
                              {{"algorithm", std::string(engine::hash_display_name(hash.algo))}});
}

// Cases in order of precedence: text that does not parse (no status at all while it is blank),
// then a check's outcome, then what will happen with a readable checksum that has no check yet.
Status checksum_status(const ChecksumWindowState& s, const std::optional<model::Hash>& parsed) {
    if (!parsed) {
        if (platform::trim_unicode_space(s.expected).empty()) return {};
        return {std::string(i18n::translate("Not a checksum this can read")), TR::Error};
    }
    if (s.check) {
        const app::ChecksumCheck::Outcome got = s.check->outcome();
        switch (got.state) {
            case State::Running:
                return {std::string(i18n::translate("Checking...")), TR::TextDisabled};
            case State::Done:
                // The parsed value holds its bytes as char, so they are cast before comparing:
                // where char is signed, 0xC3 is -61 and would never equal the digest's 195.
                // Sequences of different lengths are unequal too.
                if (std::ranges::equal(got.digest, parsed->value, [](std::uint8_t a, char b) {
                        return a == static_cast<std::uint8_t>(b);
                    }))
                    return {algorithm_text("The file matches ({algorithm})", *parsed), TR::Success};
                return {algorithm_text("The file does NOT match ({algorithm})", *parsed), TR::Error};
            case State::Failed:
                return {i18n::format_named(i18n::translate("Cannot read the file: {error}"),
                                           {{"error", i18n::io_error_text(got.error)}}),
                        TR::Error};
        }
    }
    if (!s.file)
        return {algorithm_text("{algorithm}: checked when the download finishes", *parsed), TR::Text};
    return {algorithm_text("{algorithm} checksum", *parsed), TR::Text};
}

// False without a check as well as for one that is done or failed.
bool running(const ChecksumWindowState& s) {
    return s.check && s.check->outcome().state == State::Running;
}

// A check the window lets go of: its worker stops at its next piece and tells nobody.
void drop_check(ChecksumWindowState& s) {
    // The flag has to be set before the pointer is reset, because afterwards the window can no
    // longer reach the object its worker may still hold.
    if (s.check) s.check->dropped = true;
    s.check.reset();
}

void status_row(Ui& ui, const Status& status, Vec2 o) {
    if (status.text.empty()) return;
    const Rgba8 colour = theme::theme_colour(status.role);
    const StatusMark mark = mark_for_colour(colour);
    float x = o.x + 11;
    // With a mark the text starts 20 pt further in, at 31 instead of 11; without one it lines up
    // with the caption above.
    if (mark != StatusMark::None) {
        Painter p = ui.painter();
        paint_status_mark(ui, p, o.x + 11, o.y + 60, mark);
        x = o.x + 31;
    }
    const Rect shown = label_with_hover(ui, x, o.y + 72, status.text, colour, o.x + 419, "checksum-status");
    accessible_text_line(ui, shown, "checksum-status-line", status.text);
}

// The file's own checksum in a read-only field, whole on hover. Its digits read from the left in every
// language, so a cut one keeps its start and ends with the ellipsis on the right.
void digest_field(Ui& ui, const std::string& digest, Vec2 o) {
    const Rect r{{o.x + 11, o.y + 80}, {o.x + 419, o.y + 103}};
    Painter p = ui.painter();
    // The frame, the hover and the accessible line take a rectangle mirrored here, while the label
    // is given the unmirrored edges.
    paint_field_frame(p, mirror(r), FieldState::ReadOnly);
    (void)short_label(ui, r.min.x + 4, r.min.y + 16, i18n::isolate_text(kLeftToRight, digest),
                      theme::theme_colour(TR::Text), r.max.x - 4);
    full_text_hover(ui, mirror(r), "checksum-got", i18n::translate("The file's own checksum"));
    accessible_text_line(ui, mirror(r), "checksum-got-line", digest);
}

}  // namespace

ChecksumWindowState checksum_window_state(const app::ChecksumSeed& seed) {
    ChecksumWindowState s;
    s.id = seed.id;
    s.expected = seed.expected;
    s.file = seed.file;
    return s;
}

std::string checksum_window_id(std::uint64_t id) {
    return "checksum-" + std::to_string(id);
}

// Decides both whether the digest field is drawn and how high the window is, so the two follow one
// rule. A running or failed check gives none, and so does a match, where the digest would repeat
// what was typed.
std::optional<std::string> checksum_digest_row(const ChecksumWindowState& s) {
    const std::optional<model::Hash> parsed = engine::parse_checksum(s.expected);
    if (!parsed || !s.check) return std::nullopt;
    const app::ChecksumCheck::Outcome got = s.check->outcome();
    if (got.state != State::Done || engine::to_hex(got.digest) == engine::to_hex(parsed->value))
        return std::nullopt;
    return engine::to_hex(got.digest);
}

ChecksumOutcome checksum_dialog(Ui& ui, WindowModel& door, ChecksumWindowState& s, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kChecksumWidth);
    (void)caption_at(ui, o.x + 11, o.y + 21,
                     i18n::translate("Expected checksum (MD5, SHA-1, SHA-256, SHA-512 or CRC32):"),
                     theme::theme_colour(TR::Text));
    const Response box = framed_text_box(ui, mirror(Rect{{o.x + 11, o.y + 31}, {o.x + 419, o.y + 54}}),
                                         s.expected, true, false, BoxReading::LeftToRight);
    // True only in the state's first pass; asking again later would pull the focus back from the
    // buttons.
    if (!std::exchange(s.focus_given, true)) ctx.request_focus(box.id);
    // A digest was made for the checksum typed before, perhaps with another algorithm, so any edit
    // makes it void. This comes before the status and the digest are read, or they would judge the
    // new text by the old check.
    if (box.changed) drop_check(s);
    const std::optional<model::Hash> parsed = engine::parse_checksum(s.expected);
    status_row(ui, checksum_status(s, parsed), o);
    const std::optional<std::string> digest = checksum_digest_row(s);
    if (digest) digest_field(ui, *digest, o);
    const bool busy = running(s);
    // Off while a check runs, so that neither a click nor Enter can start a second one beside it.
    const bool first_on = parsed && !busy;
    // With a finished file the first button checks and the window stays open; without one it
    // stores the checksum and closes.
    const std::array<std::pair<std::string_view, float>, 2> captions{
        std::pair<std::string_view, float>{s.file ? "Verify" : "OK", 73},
        std::pair<std::string_view, float>{s.file ? "Close" : "Cancel", 73}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, o.x + 419, 8, 160);
    // The 30 pt between the two places equal kChecksumDigestGrowth, by which one_window makes the
    // window higher for the same digest.
    const float top = o.y + (digest ? 117 : 87);
    const auto at = [&](const ButtonSlot& slot) {
        return Rect::from_size({slot.left, top}, {slot.width, 21});
    };
    const Response first = push_button(ui, at(slots[0]), i18n::translate(captions[0].first),
                                       first_on ? ButtonKind::Default : ButtonKind::Disabled, false);
    hover_text_if(
        ctx, first, !first_on,
        i18n::translate(busy ? "Checking the file..." : "Paste the checksum the download's page gives"));
    const bool second =
        push_button(ui, at(slots[1]), i18n::translate(captions[1].first), ButtonKind::Normal, false)
            .clicked();
    // Tested before the first button. A checksum that was put to a check is handed over even when
    // the user closes the window; one that was never checked is not, and the window closes without
    // an answer.
    if (second || escape) {
        if (parsed && s.check) return {ChecksumOutcome::Kind::Set, *parsed};
        return {ChecksumOutcome::Kind::Close, {}};
    }
    // Enter counts as the first button only while that button is enabled.
    if (!parsed || !(first.clicked() || (enter && first_on))) return {};
    if (!s.file) return {ChecksumOutcome::Kind::Set, *parsed};
    // Each run gets a fresh object, so the outcome of an earlier one, such as a failed read that
    // is tried again, cannot be taken for the new one's.
    drop_check(s);
    s.check = std::make_shared<app::ChecksumCheck>();
    door.tool_windows().start_checksum_check(*s.file, *parsed, s.check);
    // Shows the running state in the next pass, since this pass's status was drawn before the
    // check existed.
    ctx.request_repaint();
    return {};
}

namespace {

using ChecksumList = std::vector<ChecksumWindowState>;

Id list_key() {
    return Id::of("checksum-windows");
}

void open_asked(WindowModel& door, WindowsState& windows, ChecksumList& list) {
    std::vector<std::uint64_t> asked;
    // Takes every checksum request off the waiting list, even one without a download, and leaves
    // the other kinds for their own windows.
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Checksum) return false;
        if (r.item) asked.push_back(*r.item);
        return true;
    });
    for (std::uint64_t id : asked) {
        const model::Item* item = door.find_item(id);
        // The download may be gone by the time its request is handled; then no window opens.
        if (item == nullptr) continue;
        // The list grows inside this loop, so two requests for download 7 in one frame still give
        // one window.
        if (std::ranges::any_of(list, [&](const ChecksumWindowState& s) { return s.id == id; })) continue;
        list.push_back(checksum_window_state(app::checksum_state(*item)));
    }
}

// One window's frame; its answer when it closed with a checksum, none otherwise. `open` turns false when it
// closed.
std::optional<app::ChecksumAnswer> one_window(WindowModel& door, WindowsState& windows, Ui& root,
                                              ChecksumWindowState& s, bool& open) {
    const std::string id = checksum_window_id(s.id);
    // Worked out before the body runs: 118 pt, or 148 while the digest shows.
    const float height = kChecksumHeight + (checksum_digest_row(s) ? kChecksumDigestGrowth : 0);
    const SecondaryWindow w{
        id, native_bidi_text(i18n::translate("Verify checksum")), {kChecksumWidth, height}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return checksum_dialog(ui, door, s, Rect::from_size({x, y}, {cw, height}));
        },
        [](const ChecksumOutcome& a) { return a.kind != ChecksumOutcome::Kind::Open; });
    // Leaves `open` as the caller set it, true, so the state stays in the list.
    if (frame.kept) return std::nullopt;
    // The window's own close control overrides whatever the body returned in the same pass.
    ChecksumOutcome out = frame.closed ? ChecksumOutcome{ChecksumOutcome::Kind::Close, {}} : frame.result;
    open = out.kind == ChecksumOutcome::Kind::Open;
    if (open) return std::nullopt;
    root.ctx().request_repaint();
    // Without a check a failed outcome stands in, so `verified` below comes out false.
    const app::ChecksumCheck::Outcome got =
        s.check ? s.check->outcome() : app::ChecksumCheck::Outcome{State::Failed, {}, {}};
    // A check still running tells its outcome as a notice once it ends.
    if (s.check && got.state == State::Running) s.check->notify = true;
    // Gives the close control the same meaning as the Close button: the body has already turned
    // its own Close into Set when there was a check and a readable checksum.
    if (out.kind == ChecksumOutcome::Kind::Close && s.check)
        if (std::optional<model::Hash> parsed = engine::parse_checksum(s.expected))
            out = {ChecksumOutcome::Kind::Set, *parsed};
    if (out.kind != ChecksumOutcome::Kind::Set) return std::nullopt;
    // False for a mismatch, a failed read and a check still running; the checksum is handed over
    // in these cases too.
    const bool verified =
        got.state == State::Done && engine::to_hex(got.digest) == engine::to_hex(out.checksum.value);
    return app::ChecksumAnswer{s.id, out.checksum, verified};
}

}  // namespace

void checksum_windows_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    ChecksumList& list = ctx.memory().get_or<ChecksumList>(list_key());
    open_asked(door, windows, list);
    // The answers wait here until erase_if is through, so the door is not called while the list is
    // being compacted.
    std::vector<app::ChecksumAnswer> answers;
    std::erase_if(list, [&](ChecksumWindowState& s) {
        bool open = true;
        if (std::optional<app::ChecksumAnswer> answer = one_window(door, windows, root, s, open))
            answers.push_back(std::move(*answer));
        // Erases the state of a closed window whether or not it gave an answer.
        return !open;
    });
    for (const app::ChecksumAnswer& answer : answers) door.tool_windows().apply_checksum_answer(answer);
}

}  // namespace kzo::window
