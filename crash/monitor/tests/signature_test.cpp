// Which thread a report centres on, how a frozen window thread is judged, and the signatures and
// stack listings that follow from them.
#include <gtest/gtest.h>

#include "crash/monitor/report.hpp"

using namespace kzo::crash;

namespace {

StackFrame named(std::string function, std::string module = "kivodownloadmanager") {
    StackFrame f;
    f.function = std::move(function);
    f.module = std::move(module);
    return f;
}

StackFrame unnamed(std::string module, std::uint64_t offset) {
    StackFrame f;
    f.module = std::move(module);
    f.offset = offset;
    return f;
}

DumpAnalysis with_threads(std::vector<DumpThread> threads,
                          std::optional<std::int32_t> crashing = std::nullopt) {
    DumpAnalysis a;
    a.threads = std::move(threads);
    a.crashing_thread = crashing;
    a.modules.push_back({"kivodownloadmanager", "ab12", 0x400000, 0x10000});
    a.modules.push_back({"libc.so.6", "", 0x7f0000000000, 0x1000});
    return a;
}

CrashSnapshot frozen(std::uint32_t ui_thread, bool main, std::optional<Busy> busy,
                     std::uint64_t seconds = 8) {
    CrashSnapshot s;
    s.freeze = Freeze{ui_thread, main, seconds, busy, ""};
    s.freeze_seen = true;
    return s;
}

TEST(CrashSignature, ShortNamesFollowTheBracketRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"kzo::app::Grid<T>::paint", "kzo::app::Grid::paint"},
        // The leading "<" goes first; its ">" has no partner and drops text until a "<" evens it out.
        {"<kzo::a>::b<c>::d", "kzo::ac"},
        {"kzo::app::run()::{lambda()#1}::operator()()::{lambda(int)#2}::operator()(int) const",
         "kzo::app::run"},
        {"kzo::x::{lambda()#1}::operator()", "kzo::x"},
        {"foo(int)", "foo"},
        {"kzo::app::ui::", "kzo::app::ui"},
        {"kzo::engine::(anonymous namespace)::split(int)", "kzo::engine::split"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(short_frame_name(name), expected) << name;
}

TEST(CrashSignature, FrameWalksSkipUnqualifiedForeignAndReporterFrames) {
    std::vector<StackFrame> frames = {
        named("raise", "libc.so.6"),
        named("std::__throw_bad_alloc()", "libstdc++.so.6"),
        named("asio::detail::scheduler::run(std::error_code&)"),
        named("kzo::crash::(anonymous namespace)::on_terminate()"),
        unnamed("kivodownloadmanager", 0x10),
        named("kzo::engine::Task::run()", "libother.so"),
        named("kzo::engine::Plan<int>::split(int)"),
        named("main"),
    };
    std::size_t at = 0;
    EXPECT_EQ(next_own_frame(frames, at, std::string_view("kivodownloadmanager")),
              "asio::detail::scheduler::run");
    EXPECT_EQ(next_own_frame(frames, at, std::string_view("kivodownloadmanager")),
              "kzo::engine::Plan::split");
    EXPECT_EQ(at, 7u);
    EXPECT_FALSE(next_own_frame(frames, at, std::string_view("kivodownloadmanager")));
    at = 0;
    EXPECT_EQ(next_own_frame(frames, at, std::nullopt), "asio::detail::scheduler::run");
    EXPECT_EQ(next_own_frame(frames, at, std::nullopt), "kzo::engine::Task::run");
    at = 0;
    EXPECT_EQ(next_qualified_frame(frames, at), "std::__throw_bad_alloc");
    EXPECT_EQ(next_qualified_frame(frames, at), "asio::detail::scheduler::run");
}

TEST(CrashSignature, ThePanicMachineryStartsThePanicWalk) {
    std::vector<StackFrame> frames = {named("raise", "libc.so.6"), named("abort", "libc.so.6"),
                                      named("kzo::crash::panic(std::string_view, std::source_location)"),
                                      named("std::terminate()"), named("kzo::list::Store::drop(int)")};
    EXPECT_EQ(panic_frame_index(frames), 2u);
    EXPECT_EQ(panic_frame_index(std::vector<StackFrame>{named("__cxa_throw"), named("f")}), 0u);
    EXPECT_EQ(
        panic_frame_index(std::vector<StackFrame>{named("raise"), unnamed("x", 1), named("__cxa_throw")}),
        2u);
    EXPECT_EQ(panic_frame_index(std::vector<StackFrame>{named("kzo::a::b()"), unnamed("x", 1)}), 0u);
}

TEST(CrashSignature, FrozenThreadVerdicts) {
    struct Case {
        std::optional<Busy> busy;
        std::optional<StackFrame> top;
        FreezeCause cause;
    };
    auto busy = [](std::uint64_t cpu, std::uint64_t wall) {
        return Busy{wall, cpu, std::nullopt, std::nullopt};
    };
    const Case cases[] = {
        {std::nullopt, named("f"), FreezeCause::NoVerdict},
        {busy(999, 999), std::nullopt, FreezeCause::NoVerdict},
        {busy(600, 1000), std::nullopt, FreezeCause::Loop},
        {busy(500, 1000), std::nullopt, FreezeCause::NoVerdict},
        {busy(500, 1000), named("NtWaitForSingleObject"), FreezeCause::Waiting},
        {busy(500, 1000), named("__futex_abstimed_wait_common64", "libc.so.6"), FreezeCause::Waiting},
        {busy(200, 1000), named("kzo::ui::Painter::fill()"), FreezeCause::Busy},
        {busy(400, 1000), named("kzo::ui::Painter::fill()"), FreezeCause::NoVerdict},
        {busy(200, 1000), unnamed("kivodownloadmanager", 4), FreezeCause::Busy},
        {busy(200, 1000), unnamed("libstdc++.so.6", 4), FreezeCause::Busy},
        {busy(200, 1000), unnamed("libGLX_mesa.so.0", 4), FreezeCause::Waiting},
        {busy(400, 1000), unnamed("libGLX_mesa.so.0", 4), FreezeCause::NoVerdict},
        {busy(200, 1000), unnamed("", 4), FreezeCause::NoVerdict},
    };
    for (const Case& c : cases) {
        CrashSnapshot s = frozen(5, false, c.busy);
        EXPECT_EQ(
            classify_frozen_thread(s, c.top ? &*c.top : nullptr, std::string_view("kivodownloadmanager")),
            c.cause)
            << (c.top ? c.top->function + c.top->module : "no frame");
    }
    EXPECT_TRUE(is_c_runtime_module("LIBC.so.6"));
    EXPECT_TRUE(is_c_runtime_module("ld-linux-x86-64.so.2"));
    EXPECT_FALSE(is_c_runtime_module("libcurl.so.4"));
}

TEST(CrashSignature, SleepingBetweenFrames) {
    StackFrame sleep = named(
        "std::this_thread::sleep_for<long, std::ratio<1l, 1000l> >(std::chrono::duration<long, "
        "std::ratio<1l, 1000l> > const&)");
    StackFrame frame = named("kzo::ui::(anonymous namespace)::run_frame(kzo::ui::Context&, LoopState&)");
    StackFrame pass = named("kzo::ui::Context::run_pass(std::function<void (kzo::ui::Ui&)> const&)");
    StackFrame paint = named("kzo::ui::Painter::fill()");
    EXPECT_TRUE(sleeping_between_frames(
        std::vector<StackFrame>{named("clock_nanosleep", "libc.so.6"), sleep, frame}));
    EXPECT_TRUE(sleeping_between_frames(std::vector<StackFrame>{sleep, pass, paint}));
    EXPECT_FALSE(sleeping_between_frames(std::vector<StackFrame>{sleep, paint, frame}));
    EXPECT_FALSE(sleeping_between_frames(std::vector<StackFrame>{frame, sleep}));
    EXPECT_FALSE(sleeping_between_frames(std::vector<StackFrame>{sleep}));

    // A window thread asleep between frames was done with its frame when the dump was taken.
    DumpAnalysis a = with_threads({{10, "main", {named("clock_nanosleep", "libc.so.6"), sleep, frame}}});
    CrashSnapshot s = frozen(10, true, std::nullopt);
    EXPECT_TRUE(window_thread_idle(ReportKind::Freeze, s, a));
    EXPECT_FALSE(window_thread_idle(ReportKind::Crash, s, a));
    EXPECT_EQ(crash_signature(ReportKind::Freeze, s, a), "freeze over before the snapshot");
    std::string text = report_text(ReportKind::Freeze, s, a, std::nullopt, "2026-01-02T03:04:05Z", {});
    EXPECT_NE(
        text.find("The window did not answer for 8 s, but it was done with that frame when this snapshot was "
                  "taken, so the stacks below don't show what held it.\n"),
        std::string::npos)
        << text;
}

TEST(CrashSignature, TheWindowThreadOfAFreezeAndTheCrashingThreadOtherwise) {
    DumpAnalysis a = with_threads({{10, "main", {}}, {11, "worker", {}}}, 11);
    auto id_of = [](const DumpThread* t) { return t ? t->id : -1; };
    EXPECT_EQ(id_of(report_thread(ReportKind::Crash, {}, a)), 11);
    EXPECT_EQ(id_of(report_thread(ReportKind::Crash, {}, std::nullopt)), -1);
    EXPECT_EQ(id_of(report_thread(ReportKind::Freeze, frozen(10, false, std::nullopt), a)), 10);
    EXPECT_EQ(id_of(report_thread(ReportKind::Freeze, frozen(99, true, std::nullopt), a)), 10);
    EXPECT_EQ(id_of(report_thread(ReportKind::Freeze, frozen(0, false, std::nullopt), a)), -1);
    EXPECT_EQ(id_of(report_thread(ReportKind::Freeze, CrashSnapshot{}, a)), -1);
    DumpAnalysis no_crash = a;
    no_crash.crashing_thread = 42;
    EXPECT_EQ(id_of(report_thread(ReportKind::Panic, {}, no_crash)), -1);
}

TEST(CrashSignature, SignaturesOfEachKind) {
    Busy starving{10000, 1000, 5, std::nullopt};
    CrashSnapshot panicked;
    panicked.panic = Panic{"boom", "src\\main:12:5", "main", ""};
    struct Case {
        ReportKind kind;
        CrashSnapshot snapshot;
        std::vector<StackFrame> frames;
        const char* signature;
    };
    const Case cases[] = {
        {ReportKind::Freeze,
         frozen(1, false, std::nullopt),
         {named("poll", "libc.so.6"), named("glfwWaitEventsTimeout", "libglfw.so.3"),
          named("kzo::ui::run()")},
         "freeze over before the snapshot"},
        {ReportKind::Freeze,
         frozen(1, false, starving),
         {named("kzo::ui::Painter::fill()")},
         "freeze while the computer was busy"},
        {ReportKind::Freeze,
         frozen(1, false, std::nullopt),
         {named("kzo::ui::Painter::fill()")},
         "freeze in kzo::ui::Painter::fill"},
        // Another component's frame first, ours after it: ours wins.
        {ReportKind::Crash,
         {},
         {named("toolkit::layout::measure()"), named("kzo::engine::plan::split()")},
         "crash in kzo::engine::plan::split"},
        {ReportKind::Crash,
         {},
         {named("toolkit::layout::measure()"), named("other::thing()")},
         "crash in toolkit::layout::measure"},
        {ReportKind::Crash,
         {},
         {named("raise", "libc.so.6"), named("abort", "libc.so.6")},
         "crash in libc.so.6+0x0"},
        {ReportKind::Panic, panicked, {named("raise", "libc.so.6")}, "panic in src\\main:12"},
        // The panic walk starts past the panic machinery and the library frames after it.
        {ReportKind::Panic,
         panicked,
         {named("kzo::list::Store::before()"), named("kzo::crash::panic(std::string_view)"),
          named("std::__invoke<int>()"), named("kzo::list::Store::drop(int)")},
         "panic in kzo::list::Store::drop"},
        // No panic frame at all: the walk starts at the first frame.
        {ReportKind::Panic,
         panicked,
         {named("kzo::list::Store::drop(int)"), named("kzo::app::run()")},
         "panic in kzo::list::Store::drop"},
        // The event loop's library is no standard library: its frame can be the place.
        {ReportKind::Crash,
         {},
         {named("asio::detail::scheduler::run(std::error_code&)"), named("other::thing()")},
         "crash in asio::detail::scheduler::run"},
    };
    for (const Case& c : cases) {
        DumpAnalysis a = with_threads({{1, "window", c.frames}}, 1);
        EXPECT_EQ(crash_signature(c.kind, c.snapshot, a), c.signature) << c.signature;
    }
    EXPECT_EQ(crash_signature(ReportKind::Crash, {}, with_threads({{1, "", {}}})), "crash in unknown");
}

TEST(CrashSignature, StackListings) {
    std::vector<StackFrame> frames;
    for (int i = 0; i < 20; ++i) frames.push_back(unnamed("libc.so.6", 0x10 + static_cast<unsigned>(i)));
    frames[0] = named("kzo::engine::Task::run()");
    frames[0].file = std::string(KZO_SOURCE_DIR) + "/engine/task/task.cpp";
    frames[0].line = 120;
    frames[1].module.clear();
    std::string out;
    write_frames(out, frames, 12);
    EXPECT_EQ(out.substr(0, out.find("  3:")),
              "  0: kzo::engine::Task::run()\n       at engine/task/task.cpp:120\n  1: ? + 0x11\n"
              "  2: libc.so.6 + 0x12\n");
    EXPECT_NE(out.find(" 11: libc.so.6 + 0x1b\n     \u2026 8 more\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 12:"), std::string::npos);
    EXPECT_EQ(short_source_path("/usr/include/c++/12/bits/std_thread.h"), "c++/12/bits/std_thread.h");
    EXPECT_EQ(short_source_path("C:\\src\\x.cpp"), "C:/src/x.cpp");
    EXPECT_EQ(short_source_path("../../engine/task/run.cpp"), "engine/task/run.cpp");
    EXPECT_EQ(short_source_path("./nptl/pthread_create.c"), "./nptl/pthread_create.c");
    EXPECT_EQ(thread_label({4242, "kzo-ipc", {}}), "kzo-ipc (4242)");
    EXPECT_EQ(thread_label({4242, "", {}}), "4242");
}

TEST(CrashSignature, ReportsGroupEqualThreadsAndExplainFreezes) {
    std::vector<StackFrame> waiting = {named("__futex_abstimed_wait_common64", "libc.so.6"),
                                       named("kzo::engine::Pool::take()")};
    DumpAnalysis a = with_threads({{10, "main", {named("kzo::ui::Painter::fill()")}},
                                   {11, "pool", waiting},
                                   {12, "pool", waiting},
                                   {13, "pool", waiting},
                                   {14, "", {unnamed("libc.so.6", 3)}}},
                                  10);
    a.modules[0].base = 0x55d1c000;
    CrashSnapshot s = frozen(10, true, Busy{10000, 9000, std::nullopt, 12});
    s.freeze->step = "painting the list";
    s.answered_again = true;
    std::string text = report_text(ReportKind::Freeze, s, a, std::nullopt, "2026-01-02T03:04:05Z", {});
    EXPECT_NE(text.find("Description: The window stopped responding (it recovered)\n"), std::string::npos);
    EXPECT_NE(
        text.find("The window did not answer for 8 s: one frame never finished. Its thread ran all along "
                  "(9.0 of 10.0 s): an endless or very long loop.\n12 page-ins during the freeze (pages of "
                  "KZO read from disk: its code or its memory).\nWhen it stopped answering, the window was "
                  "at: painting the list.\nIt answered again later.\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("-- Window thread (frozen): main (10) --\n  0: kzo::ui::Painter::fill()\n"),
              std::string::npos);
    EXPECT_NE(text.find("-- 3 threads: pool (11), pool (12), pool (13) --\n  0: __futex"), std::string::npos)
        << text;
    EXPECT_NE(text.find("-- Thread 14 --\n  0: libc.so.6 + 0x3\n"), std::string::npos);
    EXPECT_EQ(text.find("-- Thread main"), std::string::npos);
    EXPECT_NE(text.find("-- Modules --\n0x000055d1c000  kivodownloadmanager" + std::string(13, ' ') + " " +
                        std::string(16, ' ') + " ab12\n"),
              std::string::npos)
        << text;

    CrashSnapshot idle = frozen(10, true, Busy{8000, 100, std::nullopt, std::nullopt});
    a.threads[0].frames = {named("poll", "libc.so.6"), named("glfwWaitEvents", "libglfw.so.3")};
    text = report_text(ReportKind::Freeze, idle, a, std::nullopt, "2026-01-02T03:04:05Z", {});
    EXPECT_NE(
        text.find("The window did not answer for 8 s, but it was back to waiting for events when this "
                  "snapshot was taken, so the stacks below don't show what held it. Its thread ran 0.1 of "
                  "8.0 s while it did not answer.\n"),
        std::string::npos)
        << text;
    CrashSnapshot asked = frozen(10, true, std::nullopt, 0);
    text = report_text(ReportKind::Freeze, asked, a, std::nullopt, "2026-01-02T03:04:05Z", {});
    EXPECT_NE(
        text.find(
            "A dump asked for while KZO was running (a freeze or a panic): the window thread first.\n\n"),
        std::string::npos);
}

}  // namespace
