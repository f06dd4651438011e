// Reading a dump's stacks for the report: which thread matters, how a frozen window thread spent its
// time, where our own code was, and the one-line signature that equal problems share.
#include <algorithm>
#include <array>
#include <charconv>

#include "crash/monitor/report.hpp"

namespace kzo::crash {

namespace {

// Code that is never the cause: the standard and runtime libraries and the crash reporter itself with its
// panic entry. Other libraries (the event loop's among them) may hold the fault and can be named.
constexpr std::array<std::string_view, 6> kNeverTheCause = {
    "std::", "__gnu_cxx::", "__cxxabiv1::", "kzo::crash::", "kzo::panic", "__cxa",
};

// Looked for anywhere in a function's name and with case counting, hence both "Wait" and "wait". A
// word added here should be one that names of working code don't contain, or a busy thread will
// pass for a waiting one.
constexpr std::array<std::string_view, 19> kWaitWords = {
    "Wait",      "wait",   "Sleep",     "sleep",   "Delay",    "futex",        "psynch",
    "poll",      "select", "Recv",      "recv",    "NtRead",   "IoCompletion", "accept",
    "semaphore", "park",   "lock_slow", "syscall", "mach_msg",
};

bool starts_with_any(std::string_view name, std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return name.starts_with(p); });
}

bool is_library_frame(std::string_view short_name) {
    return short_name.starts_with("std::") || short_name.starts_with("__gnu_cxx::");
}

bool is_panic_machinery(const StackFrame& f) {
    // Takes the full name and shortens it, so "kzo::panic(char const*)" matches. The first three
    // names must match whole; "__cxa_throw" may stand anywhere in the name.
    if (f.function.empty()) return false;
    std::string s = short_frame_name(f.function);
    return s == "kzo::crash::panic" || s == "kzo::panic" || s == "std::terminate" ||
           s.find("__cxa_throw") != std::string::npos;
}

std::string hex(std::uint64_t v) {
    // A 64-bit value has at most 16 hex digits, so the conversion can't run out of room.
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
    return "0x" + std::string(buf, end);
}

// A file:line:column place loses its column.
std::string panic_place(std::string place) {
    // "a.cpp:120:9" becomes "a.cpp:120". The last part must be digits with another colon before
    // it, so "a.cpp:120" keeps its line number.
    std::size_t colon = place.rfind(':');
    if (colon != std::string::npos && colon > 0 && colon + 1 < place.size() &&
        place.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
        place.rfind(':', colon - 1) != std::string::npos)
        place.erase(colon);
    return place;
}

std::size_t signature_walk_start(ReportKind kind, std::span<const StackFrame> frames) {
    if (kind != ReportKind::Panic) return 0;
    std::size_t first = panic_frame_index(frames);
    // With no panic frame found the index is 0, and that frame is a candidate like any other.
    std::size_t at = first < frames.size() && is_panic_machinery(frames[first]) ? first + 1 : first;
    while (at < frames.size() && !frames[at].function.empty() &&
           is_library_frame(short_frame_name(frames[at].function)))
        ++at;
    return at >= frames.size() ? first : at;
}

std::optional<std::string> place_in_frames(ReportKind kind, std::span<const StackFrame> frames,
                                           const std::optional<std::string>& own) {
    // The program's own code wins even when it lies deeper: with glfw::poll above kzo::ui::draw in
    // the program's module, the answer is kzo::ui::draw. Without such a frame, the topmost
    // candidate is used. Module names are compared exactly, so frames and module list must spell
    // them alike.
    std::size_t at = signature_walk_start(kind, frames);
    std::optional<std::string> first;
    std::optional<std::string_view> filter;
    if (own) filter = *own;
    while (std::optional<std::string> c = next_own_frame(frames, at, filter)) {
        if (is_own_frame(*c)) return c;
        if (!first) first = std::move(c);
    }
    return first;
}

}  // namespace

std::string short_frame_name(std::string_view full) {
    // An anonymous namespace is no parameter list: keep the name that follows it.
    std::string kept(full);
    // The erased text is 23 characters long; left in, its opening parenthesis would end the name
    // at the cut below.
    for (std::size_t at; (at = kept.find("(anonymous namespace)::")) != std::string::npos;)
        kept.erase(at, 23);
    std::string_view name = kept;
    // Cuts at the first parenthesis, even one inside template arguments: "std::function<void
    // (int)>::operator()" is cut to "std::function<void " and ends up as "std::function".
    name = name.substr(0, name.find('('));
    while (!name.empty() && (name.front() == '<' || name.front() == '&')) name.remove_prefix(1);
    std::string out;
    // Depth counts nested angle brackets, and only text outside them is kept: "std::map<int,
    // std::vector<int>>::find" gives "std::map::find", so different instantiations share one
    // signature.
    int depth = 0;
    for (char c : name) {
        if (c == '<') ++depth;
        if (depth == 0 && c != '<' && c != '>') out += c;
        if (c == '>') --depth;
    }
    // A lambda's name ends the useful part: "f()::{lambda(int)#1}" is f.
    if (std::size_t at = out.find("::{lambda"); at != std::string::npos) out.resize(at);
    while (out.ends_with("::")) out.resize(out.size() - 2);
    return out;
}

bool is_own_frame(std::string_view name) {
    return name.starts_with("kzo::") && !name.starts_with("kzo::crash::");
}

std::optional<std::string> next_qualified_frame(std::span<const StackFrame> frames, std::size_t& at) {
    // Plain C names such as "poll" have no "::" and are passed over.
    for (; at < frames.size(); ++at) {
        if (frames[at].function.empty()) continue;
        std::string s = short_frame_name(frames[at].function);
        if (s.find("::") != std::string::npos) return ++at, s;
    }
    return std::nullopt;
}

std::optional<std::string> next_own_frame(std::span<const StackFrame> frames, std::size_t& at,
                                          std::optional<std::string_view> module) {
    for (; at < frames.size(); ++at) {
        const StackFrame& f = frames[at];
        if (module && f.module != *module) continue;
        if (f.function.empty()) continue;
        std::string s = short_frame_name(f.function);
        // The added "::" lets a name that is exactly "kzo::crash" match the entry "kzo::crash::".
        // Without a module filter, frames of other libraries can be chosen too.
        if (s.find("::") == std::string::npos || starts_with_any(s + "::", kNeverTheCause)) continue;
        return ++at, s;
    }
    return std::nullopt;
}

std::size_t panic_frame_index(std::span<const StackFrame> frames) {
    // The result 0 can also mean that the first frame is the panic itself, so a caller that needs
    // to know must test that frame, as signature_walk_start does.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (is_panic_machinery(frames[i])) return i;
    return 0;
}

bool is_c_runtime_module(std::string_view name) {
    std::string n;
    for (char c : name) n += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The ends of these prefixes matter: "libc.so.6" and "libc-2.31.so" match, "libcurl.so.4" does
    // not.
    constexpr std::array<std::string_view, 5> kRuntime = {"libc.so", "libc-", "libstdc++", "libgcc_s",
                                                          "ld-linux"};
    return starts_with_any(n, kRuntime);
}

const DumpThread* report_thread(ReportKind kind, const CrashSnapshot& s,
                                const std::optional<DumpAnalysis>& a) {
    // The pointer returned leads into `a` and lasts only as long as it does. Null means that there
    // is no analysis or no matching thread, which callers must expect.
    if (!a) return nullptr;
    if (kind == ReportKind::Freeze) {
        if (!s.freeze) return nullptr;
        if (s.freeze->ui_thread != 0)
            for (const DumpThread& t : a->threads)
                if (t.id == static_cast<std::int32_t>(s.freeze->ui_thread)) return &t;
        // When no thread has the recorded id, the first thread serves, but only if the freeze was
        // told to be the main thread's.
        if (s.freeze->main && !a->threads.empty()) return &a->threads.front();
        return nullptr;
    }
    if (!a->crashing_thread) return nullptr;
    for (const DumpThread& t : a->threads)
        if (t.id == *a->crashing_thread) return &t;
    return nullptr;
}

bool sleeping_between_frames(std::span<const StackFrame> frames) {
    // Both calls share `at`, so the second goes on below the first. For clock_nanosleep,
    // std::this_thread::sleep_for, kzo::ui::Window::run_frame, the C name is skipped and the other
    // two make the answer true.
    std::size_t at = 0;
    std::optional<std::string> first = next_qualified_frame(frames, at);
    std::optional<std::string> second = next_qualified_frame(frames, at);
    if (!first || !second) return false;
    bool sleep = first->starts_with("std::this_thread::") && first->find("sleep") != std::string::npos;
    bool window_pass = second->starts_with("kzo::ui::") &&
                       (second->ends_with("::run_frame") || second->ends_with("::Context::run_pass"));
    return sleep && window_pass;
}

bool window_thread_idle(ReportKind kind, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a) {
    if (kind != ReportKind::Freeze || !s.freeze) return false;
    const DumpThread* t = report_thread(kind, s, a);
    if (!t) return false;
    // Every frame is looked at, since the event wait has system calls above it on the stack.
    for (const StackFrame& f : t->frames)
        if (f.function.find("glfwWaitEvents") != std::string::npos ||
            f.function.find("GlfwPlatform::wait_events") != std::string::npos)
            return true;
    return sleeping_between_frames(t->frames);
}

FreezeCause classify_frozen_thread(const CrashSnapshot& s, const StackFrame* top,
                                   std::optional<std::string_view> own_module) {
    // Under a second of measurement gives no verdict, which also keeps a wall time of zero out of
    // the division.
    if (!s.freeze || !s.freeze->busy || s.freeze->busy->wall_ms < 1000) return FreezeCause::NoVerdict;
    double share = static_cast<double>(s.freeze->busy->cpu_ms) / static_cast<double>(s.freeze->busy->wall_ms);
    // 3500 ms of processor time in 5000 ms is a share of 0.7, a loop, and needs no stack to tell.
    // At 0.1 a top frame named "poll" means waiting, while a named function without a wait word
    // means that the thread got too little processor time. At 0.4 that same function gives no
    // verdict.
    if (share >= 0.6) return FreezeCause::Loop;
    if (!top) return FreezeCause::NoVerdict;
    if (!top->function.empty()) {
        for (std::string_view w : kWaitWords)
            if (top->function.find(w) != std::string::npos) return FreezeCause::Waiting;
        return share <= 0.3 ? FreezeCause::Busy : FreezeCause::NoVerdict;
    }
    // Without a function name the module decides: the program itself or the C runtime counts as
    // starved of processor time, another library as waiting.
    if (share > 0.3 || top->module.empty()) return FreezeCause::NoVerdict;
    if ((own_module && top->module == *own_module) || is_c_runtime_module(top->module))
        return FreezeCause::Busy;
    return FreezeCause::Waiting;
}

std::string crash_signature(ReportKind kind, const CrashSnapshot& s, const std::optional<DumpAnalysis>& a) {
    std::string word(report_kind_word(kind));
    std::optional<std::string> own;
    if (a && !a->modules.empty()) own = a->modules.front().name;
    const DumpThread* t = report_thread(kind, s, a);
    std::optional<std::string> place;
    // Tested before the load, and both before the stack: a thread already back in its wait, or one
    // held up by a busy computer, has no guilty place to name.
    if (window_thread_idle(kind, s, a)) {
        place = word + " over before the snapshot";
    } else if (kind == ReportKind::Freeze && s.freeze &&
               classify_frozen_thread(s, t && !t->frames.empty() ? &t->frames.front() : nullptr, own) ==
                   FreezeCause::Busy) {
        place = word + " while the computer was busy";
    }
    if (place) {
        std::erase(*place, '"');
        return *place;
    }
    if (t) place = place_in_frames(kind, t->frames, own);
    if (!place && s.panic) place = panic_place(s.panic->location);
    // The offset within the module is used rather than the address, which can change from run to
    // run. Offset 4660 in libfoo.so gives "libfoo.so+0x1234".
    if (!place && t && !t->frames.empty())
        place = (t->frames[0].module.empty() ? "?" : t->frames[0].module) + "+" + hex(t->frames[0].offset);
    std::string sig = word + " in " + (place ? *place : "unknown");
    // Quotation marks would break the issue search.
    std::erase(sig, '"');
    return sig;
}

}  // namespace kzo::crash
