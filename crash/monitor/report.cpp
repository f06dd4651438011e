#include "crash/monitor/report.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "platform/known_folders.hpp"
#include "platform/log.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReportLogLines = 150;

const char* const kPhrases[] = {"Sorry about that.", "That wasn't supposed to happen.",
                                "Even download managers have bad days.", "This one is on us.",
                                "Thank you for sending this; it helps."};

std::string utc_now_text(std::time_t& now) {
    now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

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

std::vector<std::string> file_lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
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

const DumpThread* report_thread(const std::optional<DumpAnalysis>& a) {
    if (!a || !a->crashing_thread) return nullptr;
    for (const DumpThread& t : a->threads)
        if (t.id == *a->crashing_thread) return &t;
    return nullptr;
}

std::string frame_line(std::size_t i, const StackFrame& f) {
    std::string line = std::to_string(i) + "  " + (f.function.empty() ? "?" : f.function);
    if (!f.file.empty()) line += " (" + f.file + ":" + std::to_string(f.line) + ")";
    line += " [" + (f.module.empty() ? std::string("?") : f.module) + " +" + hex(f.offset) + "]";
    return line;
}

void thread_section(std::string& out, const DumpThread& t, std::string_view heading) {
    out += "-- " + std::string(heading) + " " + std::to_string(t.id);
    if (!t.name.empty()) out += " (" + t.name + ")";
    out += " --\n";
    for (std::size_t i = 0; i < t.frames.size(); ++i) out += frame_line(i, t.frames[i]) + "\n";
    out += "\n";
}

void body_section(std::string& out, ReportKind kind, const CrashSnapshot& s,
                  const std::optional<DumpAnalysis>& a) {
    if (kind == ReportKind::Crash && a)
        out += (a->crash_reason.empty() ? "Crash" : a->crash_reason) + " at " + hex(a->crash_address) + "\n";
    if (kind == ReportKind::Panic && s.panic)
        out += s.panic->message + "\n  at " + s.panic->location + "\n  thread: " + s.panic->thread + "\n";
    if (kind == ReportKind::Freeze)
        out += "A dump asked for while KZO was running (a freeze or a panic): the window thread first.\n";
    if (kind == ReportKind::Exit)
        out +=
            "KZO ended without closing normally, and no crash was caught (it may have been ended from "
            "outside, or the system stopped it).\n";
    out += "\n";
}

void stack_section(std::string& out, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a) {
    if (const DumpThread* t = report_thread(a)) return thread_section(out, *t, "Crashing thread");
    if (!s.panic || s.panic->backtrace.find_first_not_of(" \t\r\n") == std::string::npos) return;
    std::string bt = s.panic->backtrace;
    bt.erase(bt.find_last_not_of(" \t\r\n") + 1);
    out += "-- C++ backtrace --\n" + bt + "\n\n";
}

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
        if (auto r = running_for(static_cast<long long>(now) - se->started))
            out += "Running for: " + *r + "\n";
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

void others_section(std::string& out, const std::optional<DumpAnalysis>& a) {
    if (!a) return;
    for (const DumpThread& t : a->threads)
        if (!a->crashing_thread || t.id != *a->crashing_thread) thread_section(out, t, "Thread");
    out += "-- Modules --\n";
    for (const std::string& m : a->modules) out += m + "\n";
    out += "\n";
}

// Only whole folder names: /home/ann does not touch /home/annie.
void replace_home(std::string& text, std::string_view home) {
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
        std::size_t end = at + home.size();
        unsigned char next = end < text.size() ? static_cast<unsigned char>(text[end]) : ' ';
        if (std::isalnum(next) || next == '.' || next == '_' || next == '-') continue;
        text.replace(at, home.size(), "~");
    }
}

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
        std::size_t amp = text.rfind('@', end);
        if (amp != std::string::npos && amp >= host) text.erase(host, amp + 1 - host);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '?' && text[i] != '&' && text[i] != ';') continue;
        std::size_t eq = text.find('=', i + 1);
        if (eq == std::string::npos) break;
        std::string_view key(text.data() + i + 1, eq - i - 1);
        if (key.empty() || key.find_first_of(" \t\n&?") != std::string_view::npos || !is_secret_key(key))
            continue;
        std::size_t end = text.find_first_of("& \t\n#\"'", eq + 1);
        if (end == std::string::npos) end = text.size();
        text.replace(eq + 1, end - eq - 1, "***");
    }
}

void mask_headers(std::string& text) {
    for (std::string_view name : {"Authorization:", "authorization:", "Cookie:", "cookie:", "Set-Cookie:"}) {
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

ReportKind dump_kind(const CrashSnapshot& s) {
    if (s.panic) return ReportKind::Panic;
    if (s.freeze_seen) return ReportKind::Freeze;
    if (!s.freeze || s.answered_again) return ReportKind::Crash;
    return ReportKind::Freeze;
}

std::string crash_file_stem(ReportKind kind) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
    return std::string(buf) + "-" + std::string(report_kind_word(kind));
}

std::optional<std::string> running_for(long long s) {
    if (s < 0) return std::nullopt;
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

std::vector<std::string> chosen_log_lines(const fs::path& data_folder, const std::vector<std::string>& sent) {
    std::vector<std::string> lines;
    for (const char* name : {"kzo.log", "kzo.1.log"}) {
        std::vector<std::string> more = file_lines(data_folder / "logs" / name);
        lines.insert(lines.begin(), more.begin(), more.end());
        if (lines.size() > kReportLogLines - 1) break;
    }
    if (lines.size() > kReportLogLines) lines.erase(lines.begin(), lines.end() - kReportLogLines);
    if (!sent.empty() && std::find(lines.begin(), lines.end(), sent.back()) == lines.end()) {
        auto from = sent.size() > kReportLogLines ? sent.end() - kReportLogLines : sent.begin();
        lines.assign(from, sent.end());
    }
    return lines;
}

std::string short_frame_name(std::string_view name) {
    name = name.substr(0, name.find('('));
    while (!name.empty() && (name.front() == '<' || name.front() == '&')) name.remove_prefix(1);
    std::string out;
    int depth = 0;
    for (char c : name) {
        if (c == '<') ++depth;
        if (depth == 0) out += c;
        if (c == '>' && depth > 0) --depth;
    }
    while (out.ends_with("::")) out.resize(out.size() - 2);
    return out;
}

bool is_own_frame(std::string_view name) {
    return name.starts_with("kzo::") && !name.starts_with("kzo::crash::");
}

std::string crash_signature(ReportKind kind, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a) {
    std::string word(report_kind_word(kind));
    const DumpThread* t = report_thread(a);
    std::string place;
    if (t) {
        for (const StackFrame& f : t->frames)
            if (is_own_frame(f.function)) {
                place = short_frame_name(f.function);
                break;
            }
    }
    if (place.empty() && s.panic) {
        place = s.panic->location;
        std::size_t colon = place.rfind(':');
        if (colon != std::string::npos && colon + 1 < place.size() &&
            place.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
            place.rfind(':', colon - 1) != std::string::npos)
            place.erase(colon);
    }
    if (place.empty() && t && !t->frames.empty())
        place = (t->frames[0].module.empty() ? "?" : t->frames[0].module) + "+" + hex(t->frames[0].offset);
    if (place.empty()) place = "unknown";
    std::string sig = word + " in " + place;
    // Quotation marks would break the issue search.
    std::erase(sig, '"');
    return sig;
}

std::string redact_report(std::string text, std::optional<std::string_view> home) {
    mask_addresses(text);
    mask_headers(text);
    if (home && home->size() >= 3) {
        std::string h(*home);
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        replace_home(text, h);
    }
    return text;
}

std::string report_text(ReportKind kind, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a,
                        const std::optional<fs::path>& dump, std::string_view time_text,
                        const std::vector<std::string>& log_lines) {
    unsigned sum = 0;
    for (unsigned char c : time_text) sum += c;
    std::string out = "---- Kivo Download Manager crash report ----\n";
    out += "// " + std::string(kPhrases[sum % 5]) + "\n\n";
    out += "Time: " + std::string(time_text) + "\n";
    out += "Description: " + title(kind, s) + "\n";
    out += "Signature: " + crash_signature(kind, s, a) + "\n";
    if (dump) out += "Dump: " + dump->filename().string() + "\n";
    if (s.session && !s.session->renderer.empty()) out += "Drawing with: " + s.session->renderer + "\n";
    out += "\n";
    body_section(out, kind, s, a);
    stack_section(out, s, a);
    if (!log_lines.empty()) {
        out += "-- What KZO was doing (its log) --\n";
        for (const std::string& l : log_lines) out += l + "\n";
        out += "\n";
    }
    std::tm tm{};
    std::istringstream(std::string(time_text)) >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
    system_section(out, s, a, ::timegm(&tm));
    others_section(out, a);
    return out;
}

CrashReport write_crash_report(const std::optional<fs::path>& dump, ReportKind kind, CrashSnapshot snapshot,
                               const fs::path& data_folder, std::optional<DumpAnalysis> analysis) {
    CrashReport r;
    std::time_t now = 0;
    std::string time_text = utc_now_text(now);
    std::vector<std::string> lines = chosen_log_lines(data_folder, snapshot.log_lines);
    std::optional<fs::path> home = platform::home_folder();
    std::optional<std::string> home_text = home ? std::optional(home->string()) : std::nullopt;
    r.text = redact_report(report_text(kind, snapshot, analysis, dump, time_text, lines), home_text);
    r.signature = crash_signature(kind, snapshot, analysis);
    r.path = dump ? fs::path(*dump).replace_extension("txt")
                  : data_folder / "crashes" / (crash_file_stem(kind) + ".txt");
    std::error_code ec;
    fs::create_directories(r.path.parent_path(), ec);
    {
        std::ofstream out(r.path, std::ios::binary | std::ios::trunc);
        out << r.text;
        out.flush();
        r.written = static_cast<bool>(out);
    }
    if (!r.written) log::error("kzo_crash::report", "crash report: not written to " + r.path.string());
    r.analysis = std::move(analysis);
    r.snapshot = std::move(snapshot);
    r.kind = kind;
    r.dump = dump;
    return r;
}

}  // namespace kzo::crash
