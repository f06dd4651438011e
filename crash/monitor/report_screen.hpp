#pragma once
// What the crash window says and builds, apart from its drawing: the header for what the monitor saw, the
// restart button's form, the status line over the report worker's progress, the text copied for the
// clipboard, and the address of the repository's new-issue form with the report cut to fit 7000 characters.
// The form's texts stay English; the window's own texts are translated when shown.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "crash/monitor/issue_search.hpp"
#include "crash/monitor/report.hpp"

namespace kzo::crash {

// What the monitor saw: 1 an internal error, 2 a window that stopped responding, anything else an end.
enum class ScreenEvent : std::uint8_t { Ended = 0, InternalError = 1, Frozen = 2 };
ScreenEvent screen_event(ReportKind kind);

// English; translated where drawn.
std::string_view screen_header(ScreenEvent event, bool running, bool recovered);

enum class RestartButton : std::uint8_t { None, EndAndRestart, Restart };
RestartButton restart_button(ScreenEvent event, bool running, bool recovered);
std::string_view restart_caption(RestartButton button);

enum class SymbolState : std::uint8_t { UnknownTotal = 0, KnownTotal = 1, Idle = 2 };

// What the report worker tells the window; the window copies it under the lock once a frame.
struct ReportProgress {
    std::optional<CrashReport> report;
    SymbolState symbols = SymbolState::Idle;
    std::uint64_t symbols_done = 0;
    std::uint64_t symbols_total = 0;
    std::optional<std::string> symbols_error;
    bool searching = false;
    std::optional<Found> found;
    // Beyond what is shown: the user's asks (links in the status line's place) and what already ran.
    bool fetch_asked = false;
    bool search_asked = false;
    bool searched = false;
    bool fetched = false;
    bool worth_fetching = false;
};

struct SharedProgress {
    std::mutex lock;
    ReportProgress value;
};

// Translated; none when the line is empty. The notice of the last action wins over the progress.
std::optional<std::string> status_line(const std::optional<std::string>& notice, const ReportProgress& p);

// "What I was doing:", the trimmed text and a blank line before the report when the user typed something.
std::string clipboard_text(std::string_view what, std::string_view report_text);
std::string trimmed_what(std::string_view what);

// The form's title: the kind's English title, ": " and the signature.
std::string issue_title(const CrashReport& report);

inline constexpr std::size_t kIssueAddressLimit = 7000;

// `repository` is the repository's page (no trailing "/"); the report's text is cut at a line end, with a
// note, when its encoded form would pass the limit.
std::string new_issue_address(std::string_view repository, const CrashReport& report, std::string_view what);

}  // namespace kzo::crash
