/*
 * Builds the text report for a crash, panic, freeze or unexpected end and saves it.
 * write_crash_report leads: it picks the log lines, has report_text join the sections, masks
 * private details in the finished text, and saves it beside the dump or in crashes/. The section
 * helpers append to one string in reading order and leave out what the snapshot or the analysis
 * lacks. Masking comes last, over the whole text, so a new section is covered without work of its
 * own. The functions keep no state between calls.
 */
#include "crash/monitor/report.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReportLogLines = 150;
// Serves both as the number of frames compared when threads are grouped and as the number printed,
// so the function names shown for a group hold for all its threads.
constexpr std::size_t kOtherThreadFrames = 12;

const char* const kPhrases[] = {"Sorry about that.", "That wasn't supposed to happen.",
                                "Even download managers have bad days.", "This one is on us.",
                                "Thank you for sending this; it helps."};

// Gives the same instant twice, as a number through the parameter and as UTC text through the
// result.
std::string utc_now_text(std::time_t& now) {
    now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Lower case without leading zeros: 255 becomes 0xff. Sixteen digits are the most a 64-bit value
// needs.
std::string hex(std::uint64_t v) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
    return "0x" + std::string(buf, end);
}

std::string float_text(float f) {
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    return std::string(buf, end);
}

// A log that cannot be read gives no lines rather than an error, so a report is still made without
// it. The limit handed to the reader is 64 MiB.
std::vector<std::string> file_lines(const fs::path& p) {
    // A pipe or a device at a log's name is refused, never waited on.
    std::istringstream in(
        platform::lossy_utf8(platform::read_regular_file(p, 64 << 20).value_or(std::string())));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
    }
    return out;
}

std::string title(ReportKind kind, const CrashSnapshot& s) {
    switch (kind) {
        case ReportKind::Crash:
            return "KZO crashed";
        case ReportKind::Panic:
            return "KZO hit an internal error and closed";
        case ReportKind::Freeze:
            return s.answered_again ? "The window stopped responding (it recovered)"
                                    : "The window stopped responding";
        case ReportKind::Exit:
            break;
    }
    return "KZO closed unexpectedly";
}

// One decimal, with a point in any locale: 12345 ms gives "12.3".
std::string seconds_text(std::uint64_t ms) {
    char buf[32];
    auto end =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(ms) / 1000.0, std::chars_format::fixed, 1)
            .ptr;
    return std::string(buf, end);
}

// Finishes the sentence "one frame never finished" in freeze_section, so each result brings its
// own opening punctuation. s.freeze must be set; the caller has checked it. Without busy times
// there is nothing to judge by, and both possible causes are named.
std::string frozen_tail(const CrashSnapshot& s, const std::optional<DumpAnalysis>& a) {
    const Freeze& f = *s.freeze;
    if (!f.busy) return " (a deadlock or an endless loop).";
    std::string cpu = seconds_text(f.busy->cpu_ms), wall = seconds_text(f.busy->wall_ms);
    const DumpThread* t = report_thread(ReportKind::Freeze, s, a);
    std::optional<std::string_view> own;
    // The first module in the dump is taken as the program itself, so that its own code can be
    // told from library code.
    if (a && !a->modules.empty()) own = a->modules.front().name;
    // The verdict rests on the innermost frame. A thread that is missing or has no frames passes
    // null, and the classifier has to cope with that.
    switch (classify_frozen_thread(s, t && !t->frames.empty() ? &t->frames.front() : nullptr, own)) {
        case FreezeCause::Loop:
            return ". Its thread ran all along (" + cpu + " of " + wall +
                   " s): an endless or very long loop.";
        case FreezeCause::Waiting:
            return ". Its thread was waiting (it ran " + cpu + " of " + wall +
                   " s): a deadlock, or a wait on the disk or the network.";
        case FreezeCause::Busy:
            return ". Its thread ran only " + cpu + " of " + wall +
                   " s, and not in a wait: the computer was too busy to run KZO, or slow to load it from "
                   "disk" +
                   (f.busy->faults ? " (" + std::to_string(*f.busy->faults) + " page faults meanwhile)"
                                   : "") +
                   ". Most likely not a bug in KZO.";
        case FreezeCause::NoVerdict:
            break;
    }
    return ". Its thread ran " + cpu + " of " + wall + " s.";
}

void freeze_section(std::string& out, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a) {
    // No freeze was described, or its length is zero, so no duration can be claimed.
    if (!s.freeze || s.freeze->seconds == 0) {
        out += "A dump asked for while KZO was running (a freeze or a panic): the window thread first.\n";
    } else if (window_thread_idle(ReportKind::Freeze, s, a)) {
        // t is used without a check below, so window_thread_idle may say yes only when
        // report_thread finds a thread for the same arguments.
        const DumpThread* t = report_thread(ReportKind::Freeze, s, a);
        std::string state =
            sleeping_between_frames(t->frames) ? "done with that frame" : "back to waiting for events";
        const auto& busy = s.freeze->busy;
        out += "The window did not answer for " + std::to_string(s.freeze->seconds) + " s, but it was " +
               state + " when this snapshot was taken, so the stacks below don't show what held it." +
               (busy ? " Its thread ran " + seconds_text(busy->cpu_ms) + " of " +
                           seconds_text(busy->wall_ms) + " s while it did not answer."
                     : "") +
               "\n";
    } else {
        out += "The window did not answer for " + std::to_string(s.freeze->seconds) +
               " s: one frame never finished" + frozen_tail(s, a) + "\n";
    }
    if (s.freeze) {
        // Tests whether the count is there, not its size: a known count of 0 is still printed.
        if (s.freeze->busy && s.freeze->busy->pageins)
            out += std::to_string(*s.freeze->busy->pageins) +
                   " page-ins during the freeze (pages of KZO read from disk: its code or its memory).\n";
        if (!s.freeze->step.empty())
            out += "When it stopped answering, the window was at: " + s.freeze->step + ".\n";
    }
    if (s.answered_again) out += "It answered again later.\n";
}

void body_section(std::string& out, ReportKind kind, const CrashSnapshot& s,
                  const std::optional<DumpAnalysis>& a) {
    // Without an analysis there is no reason or address to give, and a crash report has just the
    // blank line here.
    if (kind == ReportKind::Crash && a)
        out += (a->crash_reason.empty() ? "Crash" : a->crash_reason) + " at " + hex(a->crash_address) + "\n";
    if (kind == ReportKind::Panic && s.panic)
        out += s.panic->message + "\n  at " + s.panic->location + "\n  thread: " + s.panic->thread + "\n";
    if (kind == ReportKind::Freeze) freeze_section(out, s, a);
    if (kind == ReportKind::Exit)
        out +=
            "KZO ended without closing normally, and no crash was caught (it may have been ended from "
            "outside, or the system stopped it).\n";
    out += "\n";
}

void stack_section(std::string& out, ReportKind kind, const CrashSnapshot& s,
                   const std::optional<DumpAnalysis>& a) {
    // The dump's stack is preferred; the backtrace sent with the panic stands in only when no
    // thread was found in a dump.
    if (const DumpThread* t = report_thread(kind, s, a)) {
        out += std::string("-- ") +
               (kind == ReportKind::Freeze ? "Window thread (frozen)" : "Thread that crashed") + ": " +
               thread_label(*t) + " --\n";
        std::span<const StackFrame> frames = t->frames;
        // Leaves out the frames before the index, so the list starts where the panic is of
        // interest. write_frames counts from the start of the span, so the first one shown is
        // number 0.
        if (kind == ReportKind::Panic) frames = frames.subspan(panic_frame_index(frames));
        write_frames(out, frames, frames.size());
        out += "\n";
        return;
    }
    // A backtrace of nothing but blanks counts as none, which avoids a heading with no lines under
    // it. It also means the trimming below always finds a last visible character.
    if (!s.panic || s.panic->backtrace.find_first_not_of(" \t\r\n") == std::string::npos) return;
    std::string bt = s.panic->backtrace;
    bt.erase(bt.find_last_not_of(" \t\r\n") + 1);
    out += "-- C++ backtrace --\n" + bt + "\n\n";
}

// now is the time printed at the top of the report, not a fresh clock reading, so the running time
// agrees with it.
void system_section(std::string& out, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a,
                    std::time_t now) {
    out += "-- System details --\n";
    if (const auto& se = s.session) {
        out += "KZO: " + se->version + " (" + se->commit + ")\n";
        out += "Installed with: " + se->install + "\n";
        out += "System: " + se->os_version + " (" + se->arch + ")\n";
        out += "Language: " + se->language + "\n";
        out += std::string("Theme: ") + (se->dark ? "dark" : "light") + "\n";
        out += "Program: " + se->exe + "\n";
        // When the clock was set back after the start, the difference is negative and the line is
        // left out.
        if (auto r = running_for(static_cast<long long>(now) - se->started))
            out += "Running for: " + *r + "\n";
    }
    if (a) {
        out += "CPU: " + a->cpu + " " + a->cpu_info + " (" + std::to_string(a->cpu_count) + " cores)\n";
        out += "OS (dump): " + a->os + " " + a->os_version + "\n";
    }
    if (const auto& st = s.app_state) {
        out += "Downloads: " + std::to_string(st->downloads) + " (" + std::to_string(st->running) +
               " running), queues: " + std::to_string(st->queues) + "\n";
        std::string joined;
        for (const std::string& w : st->windows) joined += (joined.empty() ? "" : ", ") + w;
        out += "Windows open: " + joined + "\n";
        out += "Display scale: " + float_text(st->scale) + "\n";
    }
    if (a && !a->modules_without_symbols.empty()) {
        std::string joined;
        for (const std::string& m : a->modules_without_symbols) joined += (joined.empty() ? "" : ", ") + m;
        out += "No symbols for: " + joined + "\n";
    }
    out += "\n";
}

// Prints the remaining threads, with equal stacks merged, so a pool of idle workers takes one
// block instead of dozens. Groups keep the order in which their first thread appears in the dump.
void others_section(std::string& out, ReportKind kind, const CrashSnapshot& s,
                    const std::optional<DumpAnalysis>& a) {
    if (!a) return;
    const DumpThread* shown = report_thread(kind, s, a);
    std::vector<std::pair<std::string, std::vector<const DumpThread*>>> groups;
    for (const DumpThread& t : a->threads) {
        // Already printed in full by stack_section, which asks report_thread with the same
        // arguments.
        if (shown && t.id == shown->id) continue;
        std::string key;
        // Frames without a function name all count as "?", so threads that differ only in such
        // frames share a group. Threads with no frames have an empty key and fall together as
        // well.
        for (std::size_t i = 0; i < t.frames.size() && i < kOtherThreadFrames; ++i)
            key += (i ? "|" : "") + (t.frames[i].function.empty() ? std::string("?") : t.frames[i].function);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == key; });
        if (g == groups.end())
            groups.push_back({key, {&t}});
        else
            g->second.push_back(&t);
    }
    for (const auto& [key, threads] : groups) {
        if (threads.size() == 1) {
            out += "-- Thread " + thread_label(*threads.front()) + " --\n";
        } else {
            std::string labels;
            for (const DumpThread* t : threads) labels += (labels.empty() ? "" : ", ") + thread_label(*t);
            out += "-- " + std::to_string(threads.size()) + " threads: " + labels + " --\n";
        }
        // The first thread speaks for its group; source lines, offsets and the count of further
        // frames are its own.
        write_frames(out, threads.front()->frames, kOtherThreadFrames);
        out += "\n";
    }
    out += "-- Modules --\n";
    for (const DumpModule& m : a->modules) {
        char base[32];
        std::snprintf(base, sizeof base, "0x%012llx", static_cast<unsigned long long>(m.base));
        std::string name = m.name;
        // Shorter names are padded to 32 characters to keep the columns straight; longer ones are
        // kept whole and push the rest to the right.
        if (name.size() < 32) name.resize(32, ' ');
        // No file versions on this system: the column stays empty.
        out += std::string(base) + "  " + name + " " + std::string(16, ' ') + " " + m.debug_id + "\n";
    }
    out += "\n";
}

// Only whole folder names: /home/ann does not touch /home/annie.
void replace_home(std::string& text, std::string_view home) {
    // Going on from at + 1 is right in both cases: after a replacement it is just past the "~",
    // after a skipped match it is inside the longer name.
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
        std::size_t end = at + home.size();
        // The end of the text counts as a blank, so a path that closes the report is replaced too.
        unsigned char next = end < text.size() ? static_cast<unsigned char>(text[end]) : ' ';
        if (std::isalnum(next) || next == '.' || next == '_' || next == '-') continue;
        text.replace(at, home.size(), "~");
    }
}

// Short words such as "key" and "sig" must match whole, so "monkey" and "design" stay readable.
// The three endings catch compound names such as "refresh_token". Case does not matter.
bool is_secret_key(std::string_view key) {
    std::string k;
    for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kWords[] = {"token", "key",          "password", "passwd",
                                         "pass",  "secret",       "sig",      "signature",
                                         "auth",  "access_token", "apikey",   "api_key"};
    for (const char* w : kWords)
        if (k == w) return true;
    return k.ends_with("token") || k.ends_with("secret") || k.ends_with("password");
}

// user:password@ in addresses; values of secret query keys.
void mask_addresses(std::string& text) {
    for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
        std::size_t host = at + 3;
        std::size_t end = text.find_first_of("/?# \t\n\"'<>", host);
        if (end == std::string::npos) end = text.size();
        // The last "@" before the end is used, so a password that contains one itself is removed
        // completely.
        std::size_t amp = text.rfind('@', end);
        if (amp != std::string::npos && amp >= host) text.erase(host, amp + 1 - host);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '?' && text[i] != '&' && text[i] != ';') continue;
        std::size_t eq = text.find('=', i + 1);
        // No "=" follows any more, so no later separator can start a key with a value.
        if (eq == std::string::npos) break;
        std::string_view key(text.data() + i + 1, eq - i - 1);
        // In "?a&token=x" the first "=" belongs to the second key. The text between holds "&", so
        // this separator is passed over and the loop reaches "&token" on its own.
        if (key.empty() || key.find_first_of(" \t\n&?") != std::string_view::npos || !is_secret_key(key))
            continue;
        std::size_t end = text.find_first_of("& \t\n#\"'", eq + 1);
        if (end == std::string::npos) end = text.size();
        // The key stays, so the address remains recognisable: "?token=abc&n=1" becomes
        // "?token=***&n=1".
        text.replace(eq + 1, end - eq - 1, "***");
    }
}

void mask_headers(std::string& text) {
    for (std::string_view name : {"Authorization:", "authorization:", "Cookie:", "cookie:", "Set-Cookie:"}) {
        // The value is replaced up to the end of the line, as a cookie line may hold several
        // values with blanks between them. "Set-Cookie:" also matches "Cookie:"; masking it twice
        // gives the same text.
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            std::size_t start = at + name.size();
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            text.replace(start, end - start, " ***");
        }
    }
}

}  // namespace

std::string_view report_kind_word(ReportKind kind) {
    switch (kind) {
        case ReportKind::Crash:
            return "crash";
        case ReportKind::Panic:
            return "panic";
        case ReportKind::Freeze:
            return "freeze";
        case ReportKind::Exit:
            break;
    }
    return "exit";
}

// The order decides. A panic wins, since it explains the dump by itself. Next comes a freeze not
// yet dumped; take_dump clears that mark. After that, a program that never froze or has answered
// again must have crashed, while one still frozen counts as a freeze again.
ReportKind dump_kind(const CrashSnapshot& s) {
    if (s.panic) return ReportKind::Panic;
    if (s.freeze_seen) return ReportKind::Freeze;
    if (!s.freeze || s.answered_again) return ReportKind::Crash;
    return ReportKind::Freeze;
}

// Local time, unlike the UTC time inside the report, and without colons. The kind comes last, so
// files sort by time.
std::string crash_file_stem(ReportKind kind) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
    return std::string(buf) + "-" + std::string(report_kind_word(kind));
}

// Units are cut, not rounded: 59 gives "59 s", 3599 gives "59 min 59 s" and 3725 gives "1 h 2
// min". Hours are not turned into days, so 90000 is "25 h 0 min".
std::optional<std::string> running_for(long long s) {
    if (s < 0) return std::nullopt;
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

// Reads the newest log first and puts the older one in front only when fewer than 150 lines came
// from it, so the result runs from old to new.
std::vector<std::string> chosen_log_lines(const fs::path& data_folder, const std::vector<std::string>& sent) {
    std::vector<std::string> lines;
    for (const char* name : {"kzo.log", "kzo.1.log"}) {
        std::vector<std::string> more = file_lines(data_folder / "logs" / name);
        lines.insert(lines.begin(), more.begin(), more.end());
        if (lines.size() > kReportLogLines - 1) break;
    }
    if (lines.size() > kReportLogLines) lines.erase(lines.begin(), lines.end() - kReportLogLines);
    // The last line sent is missing from the files, so they lag behind what the program knew. Its
    // own lines, at most the newest 150, then replace those from the files instead of being mixed
    // with them.
    if (!sent.empty() && std::find(lines.begin(), lines.end(), sent.back()) == lines.end()) {
        auto from = sent.size() > kReportLogLines ? sent.end() - kReportLogLines : sent.begin();
        lines.assign(from, sent.end());
    }
    return lines;
}

std::string thread_label(const DumpThread& t) {
    return t.name.empty() ? std::to_string(t.id) : t.name + " (" + std::to_string(t.id) + ")";
}

// Gives the same short path wherever the program was built, and keeps the builder's folders out of
// the report.
std::string short_source_path(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    // From the source tree's root on (the folders of the program's own parts), else from the standard
    // library's headers on.
    std::string root = std::string(KZO_SOURCE_ROOT) + "/";
    if (p.starts_with(root)) return p.substr(root.size());
    // A build folder inside the tree records its sources as ../../<folder>/...
    if (p.starts_with("../")) {
        while (p.starts_with("../")) p.erase(0, 3);
        return p;
    }
    // Skips the nine characters of "/include/": "/usr/include/c++/13/vector" becomes
    // "c++/13/vector".
    if (std::size_t at = p.find("/include/c++/"); at != std::string::npos) return p.substr(at + 9);
    return p;
}

// Stops at the limit and says how many are left: 20 frames with a limit of 12 end in "8 more".
// Passing the span's own size as the limit prints everything.
void write_frames(std::string& out, std::span<const StackFrame> frames, std::size_t limit) {
    for (std::size_t i = 0; i < frames.size() && i < limit; ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%3zu", i);
        const StackFrame& f = frames[i];
        // Module and offset are enough to look the function up later with matching debug files.
        if (f.function.empty()) {
            out += std::string(number) + ": " + (f.module.empty() ? "?" : f.module) + " + " + hex(f.offset) +
                   "\n";
            continue;
        }
        out += std::string(number) + ": " + f.function;
        if (!f.file.empty()) out += "\n       at " + short_source_path(f.file) + ":" + std::to_string(f.line);
        out += "\n";
    }
    if (frames.size() > limit) out += "     \u2026 " + std::to_string(frames.size() - limit) + " more\n";
}

std::string redact_report(std::string text, std::optional<std::string_view> home) {
    mask_addresses(text);
    mask_headers(text);
    // A home such as "/" is left alone, because replacing it would spoil paths all over the text.
    if (home && home->size() >= 3) {
        // Closing slashes have to go: with "/home/ann/" the character after a match in
        // "/home/ann/x" would be the "x", and replace_home would take it for a longer name.
        std::string h(*home);
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        replace_home(text, h);
    }
    return text;
}

// Works on what it is given, including the time as text, so the caller settles the clock, the log
// and the dump's name.
std::string report_text(ReportKind kind, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a,
                        const std::optional<fs::path>& dump, std::string_view time_text,
                        const std::vector<std::string>& log_lines) {
    unsigned sum = 0;
    for (unsigned char c : time_text) sum += c;
    std::string out = "---- Kivo Download Manager crash report ----\n";
    // The phrase follows from the time text, so the same input gives the same report: times ending
    // in :01Z and :02Z differ by one and take neighbouring phrases. The 5 must equal the length of
    // kPhrases, or phrases are left out or read past the end.
    out += "// " + std::string(kPhrases[sum % 5]) + "\n\n";
    out += "Time: " + std::string(time_text) + "\n";
    out += "Description: " + title(kind, s) + "\n";
    out += "Signature: " + crash_signature(kind, s, a) + "\n";
    if (dump) out += "Dump: " + dump->filename().string() + "\n";
    if (s.session && !s.session->renderer.empty()) out += "Drawing with: " + s.session->renderer + "\n";
    out += "\n";
    body_section(out, kind, s, a);
    stack_section(out, kind, s, a);
    if (!log_lines.empty()) {
        out += "-- What KZO was doing (its log) --\n";
        for (const std::string& l : log_lines) out += l + "\n";
        out += "\n";
    }
    std::tm tm{};
    // Reads the printed time back into a number. timegm treats it as UTC, as the Z says; mktime
    // would shift it by the local zone.
    std::istringstream(std::string(time_text)) >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
    system_section(out, s, a, ::timegm(&tm));
    others_section(out, kind, s, a);
    return out;
}

CrashReport write_crash_report(const std::optional<fs::path>& dump, ReportKind kind, CrashSnapshot snapshot,
                               const fs::path& data_folder, std::optional<DumpAnalysis> analysis) {
    CrashReport r;
    std::time_t now = 0;
    std::string time_text = utc_now_text(now);
    std::vector<std::string> lines = chosen_log_lines(data_folder, snapshot.log_lines);
    std::optional<fs::path> home = platform::home_folder();
    // Kept in a variable because redact_report receives only a view of it.
    std::optional<std::string> home_text = home ? std::optional(home->string()) : std::nullopt;
    r.text = redact_report(report_text(kind, snapshot, analysis, dump, time_text, lines), home_text);
    r.signature = crash_signature(kind, snapshot, analysis);
    // The report takes the dump's name with another ending, so the two are easy to pair. Without a
    // dump it gets a name from the current time.
    r.path = dump ? fs::path(*dump).replace_extension("txt")
                  : data_folder / "crashes" / (crash_file_stem(kind) + ".txt");
    std::error_code ec;
    fs::create_directories(r.path.parent_path(), ec);
    // A report that cannot be written is said nowhere: the window shows its text all the same.
    r.written = static_cast<bool>(safesave::save_file(r.path, r.text));
    // Moved only now: the text and the signature above still needed both.
    r.analysis = std::move(analysis);
    r.snapshot = std::move(snapshot);
    r.kind = kind;
    r.dump = dump;
    return r;
}

}  // namespace kzo::crash
