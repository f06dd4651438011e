/*
 * Turns a finished report and the worker's progress into the words of the crash window and the
 * address of a prefilled issue form. The functions draw nothing and keep no state: the caller
 * passes in the event, the flags or a ReportProgress and gets a string or an enum back. The status
 * line is translated here, while titles, form fields and clipboard text stay in English. The
 * form's address puts the report last, so that whatever length the other fields leave over can go
 * to it.
 */
#include "crash/monitor/report_screen.hpp"

#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::crash {

namespace {

// A title that came over the network: its line breaks and other controls stay out of the status line, and
// its isolate keeps its own direction (or an override in it) from turning the sentence.
std::string shown_title(std::string_view title) {
    // The cast keeps UTF-8 text whole: where char is signed, a byte such as 0xC3 would be
    // negative, count as less than 0x20 and become a space.
    std::string out;
    for (char c : title) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    return i18n::isolate_text(i18n::kFsi, out);
}

constexpr std::string_view kCutNote =
    "\n\n(The report was cut to fit here. The whole of it is in the .txt file in the folder that just "
    "opened: "
    "please drag it into this box.)\n";

// A megabyte is 1048576 bytes here, so 1572864 bytes come to 1.5.
std::string megabytes(std::uint64_t bytes) {
    return i18n::format_fixed(*i18n::number_formatter(), static_cast<double>(bytes) / (1024.0 * 1024.0), 1);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The report's lines, each with its line feed, while their encoded lengths stay within `room`.
std::string lines_within(std::string_view text, std::size_t room) {
    // Lines go in whole or not at all. With room for 100 and lines costing 40, 50 and 30, the
    // first two stay (90) and the third, which would make 120, ends the loop even if a shorter one
    // follows. A last line without a line feed gets one.
    std::string kept;
    std::size_t used = 0;
    while (true) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        line += '\n';
        const std::size_t cost = form_value(line).size();
        if (used + cost > room) break;
        used += cost;
        kept += line;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return kept;
}

}  // namespace

ScreenEvent screen_event(ReportKind kind) {
    if (kind == ReportKind::Panic) return ScreenEvent::InternalError;
    if (kind == ReportKind::Freeze) return ScreenEvent::Frozen;
    return ScreenEvent::Ended;
}

// An internal error has its own header only while the program still runs; afterwards it reads like
// any other end. A freeze keeps its header in both cases.
std::string_view screen_header(ScreenEvent event, bool running, bool recovered) {
    if (event == ScreenEvent::InternalError && running) return "Kivo Download Manager hit an internal error";
    if (event == ScreenEvent::Frozen)
        return recovered ? "Kivo Download Manager stopped responding for a while"
                         : "Kivo Download Manager stopped responding";
    return "Kivo Download Manager closed unexpectedly";
}

// A running program is offered an end only while its window is stuck; after a recovery or a
// survived internal error there is no button.
RestartButton restart_button(ScreenEvent event, bool running, bool recovered) {
    if (!running) return RestartButton::Restart;
    return event == ScreenEvent::Frozen && !recovered ? RestartButton::EndAndRestart : RestartButton::None;
}

std::string_view restart_caption(RestartButton button) {
    if (button == RestartButton::EndAndRestart) return "End and restart KZO";
    if (button == RestartButton::Restart) return "Restart KZO";
    return "";
}

// The first match wins, so the order of the tests is the priority. A failed fetch is told only
// once the search is over and has found nothing.
std::optional<std::string> status_line(const std::optional<std::string>& notice, const ReportProgress& p) {
    if (notice) return *notice;
    if (p.symbols != SymbolState::Idle) {
        const std::string total = p.symbols == SymbolState::KnownTotal ? megabytes(p.symbols_total) : "?";
        return i18n::format_named(
            i18n::translate("Making the report readable: fetching the symbols ({done} of {total} MB)…"),
            {{"done", megabytes(p.symbols_done)}, {"total", total}});
    }
    if (p.found)
        return i18n::format_named(
            i18n::translate("Already reported as issue #{number}: {title}"),
            {{"number", std::to_string(p.found->number)}, {"title", shown_title(p.found->title)}});
    if (p.searching) return std::string(i18n::translate("Looking for this problem on GitHub…"));
    if (p.symbols_error)
        return std::string(i18n::translate(
            "The symbols couldn't be fetched: some lines of the report show addresses instead "
            "of names (the developers can still read them)."));
    return std::nullopt;
}

std::string trimmed_what(std::string_view what) {
    while (!what.empty() && is_space(what.front())) what.remove_prefix(1);
    while (!what.empty() && is_space(what.back())) what.remove_suffix(1);
    return std::string(what);
}

std::string clipboard_text(std::string_view what, std::string_view report_text) {
    // Trimming first makes a box that holds nothing but spaces and line feeds count as empty, so
    // the report is copied without the heading.
    const std::string said = trimmed_what(what);
    if (said.empty()) return std::string(report_text);
    return "What I was doing:\n" + said + "\n\n" + std::string(report_text);
}

std::string issue_title(const CrashReport& r) {
    std::string_view title = "KZO closed unexpectedly";
    if (r.kind == ReportKind::Crash) title = "KZO crashed";
    if (r.kind == ReportKind::Panic) title = "KZO hit an internal error and closed";
    if (r.kind == ReportKind::Freeze)
        title = r.snapshot.answered_again ? "The window stopped responding (it recovered)"
                                          : "The window stopped responding";
    return std::string(title) + ": " + r.signature;
}

std::string new_issue_address(std::string_view repository, const CrashReport& r, std::string_view what) {
    // Must outlive `s`, which only refers to it when the snapshot has no session.
    const Session none;
    const Session& s = r.snapshot.session ? *r.snapshot.session : none;
    std::string address =
        std::string(repository) + "/issues/new?template=crash.yml&title=" + form_value(issue_title(r));
    const std::pair<std::string_view, std::string> fields[] = {
        {"version", s.version + " (" + s.commit + ")"},
        {"os", s.os},
        {"os-version", s.os_version},
        {"install", s.install},
        {"kind", std::string(report_kind_word(r.kind))},
        {"signature", r.signature},
        {"what", trimmed_what(what)},
    };
    for (const auto& [key, value] : fields) address += "&" + std::string(key) + "=" + form_value(value);
    address += "&report=";
    // Sizes are unsigned: without the test, an address of 7100 characters would wrap 7000 - 7100
    // to a huge room and let the whole report through. With 1200 characters used, 5800 are left.
    const std::size_t room = address.size() > kIssueAddressLimit ? 0 : kIssueAddressLimit - address.size();
    std::string whole = form_value(r.text);
    if (whole.size() <= room) return address + whole;
    const std::size_t note = form_value(kCutNote).size();
    // The note's encoded length comes off before the lines are chosen, so that both fit together.
    // When the room is smaller than the note, no length is left for lines and the note goes in
    // alone.
    const std::size_t for_lines = room > note ? room - note : 0;
    return address + form_value(lines_within(r.text, for_lines) + std::string(kCutNote));
}

}  // namespace kzo::crash
