#include "crash/monitor/report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace kzo::crash;

namespace {

TEST(CrashReport, RunningForSteps) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0 s"},          {59, "59 s"},        {60, "1 min 0 s"}, {3599, "59 min 59 s"},
        {3600, "1 h 0 min"}, {3661, "1 h 1 min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(running_for(seconds), text) << seconds;
    EXPECT_FALSE(running_for(-1));
}

TEST(CrashReport, ShortFrameNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"kzo::app::Grid<T>::paint", "kzo::app::Grid::paint"},
        {"foo(int)", "foo"},
        {"kzo::app::ui::", "kzo::app::ui"},
        {"kzo::engine::run(std::vector<int, std::allocator<int> > const&)", "kzo::engine::run"},
        {"&kzo::x::y", "kzo::x::y"},
        {"kzo::app::run()::{lambda(int)#1}::operator()", "kzo::app::run"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(short_frame_name(name), expected) << name;
}

TEST(CrashReport, OwnFramesAreOursButNotTheReportersOwn) {
    EXPECT_TRUE(is_own_frame("kzo::engine::Task::run()"));
    EXPECT_TRUE(is_own_frame("kzo::crash_test::f()"));
    EXPECT_FALSE(is_own_frame("kzo::crash::panic(std::string_view)"));
    EXPECT_FALSE(is_own_frame("std::terminate()"));
    EXPECT_FALSE(is_own_frame("__cxa_throw"));
    EXPECT_FALSE(is_own_frame("asio::detail::scheduler::run()"));
}

DumpAnalysis analysis_with(std::vector<StackFrame> frames) {
    DumpAnalysis a;
    a.crashing_thread = 7;
    a.threads.push_back({7, "worker", std::move(frames)});
    return a;
}

TEST(CrashReport, Signatures) {
    CrashSnapshot none;
    CrashSnapshot panicked;
    panicked.panic = Panic{"boom", "engine/task.cpp:120:9", "main", ""};
    CrashSnapshot quoted;
    quoted.panic = Panic{"x", "engine/\"odd\".cpp:3", "main", ""};
    StackFrame libc{0, "raise", "", 0, "libc.so.6", 0x3f};
    StackFrame reporter{0, "kzo::crash::panic(std::string_view)", "", 0, "kzo", 0x10};
    StackFrame own{0, "kzo::engine::Task<int>::run(int)", "", 0, "kzo", 0x20};
    struct Case {
        ReportKind kind;
        const CrashSnapshot* snapshot;
        std::optional<DumpAnalysis> analysis;
        const char* signature;
    };
    const Case cases[] = {
        {ReportKind::Exit, &none, std::nullopt, "exit in unknown"},
        {ReportKind::Panic, &panicked, std::nullopt, "panic in engine/task.cpp:120"},
        {ReportKind::Panic, &quoted, std::nullopt, "panic in engine/odd.cpp:3"},
        {ReportKind::Crash, &none, analysis_with({libc, reporter, own}), "crash in kzo::engine::Task::run"},
        {ReportKind::Crash, &none, analysis_with({libc}), "crash in libc.so.6+0x3f"},
        {ReportKind::Panic, &panicked, analysis_with({reporter, libc}), "panic in engine/task.cpp:120"},
    };
    for (const Case& c : cases) EXPECT_EQ(crash_signature(c.kind, *c.snapshot, c.analysis), c.signature);
}

TEST(CrashReport, DumpKinds) {
    CrashSnapshot s;
    EXPECT_EQ(dump_kind(s), ReportKind::Crash);
    s.freeze = Freeze{};
    EXPECT_EQ(dump_kind(s), ReportKind::Freeze);
    s.answered_again = true;
    EXPECT_EQ(dump_kind(s), ReportKind::Crash);
    s.freeze_seen = true;
    EXPECT_EQ(dump_kind(s), ReportKind::Freeze);
    s.panic = Panic{};
    EXPECT_EQ(dump_kind(s), ReportKind::Panic);
}

TEST(CrashReport, SecretsAndTheHomeFolderAreMasked) {
    const std::pair<const char*, const char*> cases[] = {
        {"GET https://ann:hunter2@files.example/a?x=1", "GET https://files.example/a?x=1"},
        {"https://h.example/f?token=abc&name=b&sig=zz#top",
         "https://h.example/f?token=***&name=b&sig=***#top"},
        {"ftp://user@h.example/f", "ftp://h.example/f"},
        {"see https://h.example/a@b", "see https://h.example/a@b"},
        {"Authorization: Bearer abc\nnext", "Authorization: ***\nnext"},
        {"Cookie: sid=1; x=2", "Cookie: ***"},
        {"/home/ann/Downloads/x and /home/ann", "~/Downloads/x and ~"},
        {"/home/annie/x", "/home/annie/x"},
        {"?password=p&apikey=k&keyword=w", "?password=***&apikey=***&keyword=w"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(redact_report(in, "/home/ann"), out) << in;
    EXPECT_EQ(redact_report("/h/x", "/h"), "/h/x") << "a home folder under 3 bytes masks nothing";
    EXPECT_EQ(redact_report("/home/ann/x", std::nullopt), "/home/ann/x");
}

void write_lines(const fs::path& p, int from, int count) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p);
    for (int i = from; i < from + count; ++i) out << "line " << i << "\r\n";
}

TEST(CrashReport, LogLinesComeFromTheNewestFiles) {
    kzo::testing::TempDir dir("crash-report-logs");
    write_lines(dir.path() / "logs" / "kzo.1.log", 0, 100);
    write_lines(dir.path() / "logs" / "kzo.log", 100, 100);
    auto lines = chosen_log_lines(dir.path(), {});
    ASSERT_EQ(lines.size(), 150u);
    EXPECT_EQ(lines.front(), "line 50");
    EXPECT_EQ(lines.back(), "line 199");

    write_lines(dir.path() / "logs" / "kzo.log", 100, 200);
    lines = chosen_log_lines(dir.path(), {});
    ASSERT_EQ(lines.size(), 150u);
    EXPECT_EQ(lines.front(), "line 150") << "the older file is not read";

    EXPECT_EQ(chosen_log_lines(dir.path(), {"x", "line 250"}).back(), "line 299");
    EXPECT_EQ(chosen_log_lines(dir.path(), {"x", "newer"}), (std::vector<std::string>{"x", "newer"}));
}

// The log's lines reach the report as written, save bytes that are no UTF-8 and the secrets every report
// masks; a report that cannot be written is said nowhere and keeps the place it would have had.
TEST(CrashReport, LogLinesAreCopiedAsWrittenAndAFailedWriteSaysNothing) {
    kzo::testing::TempDir dir("crash-report-bytes");
    fs::create_directories(dir.path() / "logs");
    {
        std::ofstream(dir.path() / "logs" / "kzo.log")
            << "bad bytes \xff\xfe end\r\nGET https://ann:pw@h.example/f?token=abc\nCookie: sid=1\n";
        std::ofstream(dir.path() / "crashes") << "a file where the folder goes";
    }
    kzo::log::Capture capture;
    CrashReport r = write_crash_report(std::nullopt, ReportKind::Exit, {}, dir.path(), std::nullopt);
    EXPECT_NE(r.text.find("-- What KZO was doing (its log) --\nbad bytes \uFFFD\uFFFD end\n"
                          "GET https://h.example/f?token=***\nCookie: ***\n\n"),
              std::string::npos)
        << r.text;
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.path.parent_path(), dir.path() / "crashes");
    EXPECT_TRUE(capture.records().empty()) << capture.text();
}

TEST(CrashReport, AnExitReportWithNothingKnown) {
    kzo::testing::TempDir dir("crash-report-exit");
    CrashReport r = write_crash_report(std::nullopt, ReportKind::Exit, {}, dir.path(), std::nullopt);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.path.parent_path(), dir.path() / "crashes");
    EXPECT_TRUE(r.path.filename().string().ends_with("-exit.txt"));
    std::ifstream in(r.path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, r.text);
    auto body = text.substr(text.find("Description:"));
    EXPECT_EQ(body,
              "Description: KZO closed unexpectedly\nSignature: exit in unknown\n\nKZO ended without closing "
              "normally, and no crash was caught (it may have been ended from outside, or the system stopped "
              "it).\n\n-- System details --\n\n");
    EXPECT_TRUE(text.starts_with("---- Kivo Download Manager crash report ----\n// "));
}

TEST(CrashReport, APanicReportCarriesItsRecordsAndSitsBesideTheDump) {
    kzo::testing::TempDir dir("crash-report-panic");
    CrashSnapshot s;
    s.panic = Panic{"index out of range", "engine/list.cpp:10:4", "main", "frame one\nframe two\n\n"};
    s.session = Session{"1.0.1", "0123abcd", "Built from source", "Linux", "Debian 12", "x86_64", "de",
                        true,    9,          "/opt/kzo",          0,       "OpenGL"};
    s.app_state = AppState{4, 1, 2, {"main", "options"}, 1.25f};
    fs::path dump = dir.path() / "crashes" / "2025-03-04_05-06-07-panic.dmp";
    CrashReport r = write_crash_report(dump, ReportKind::Panic, s, dir.path(), std::nullopt);
    EXPECT_EQ(r.path, dir.path() / "crashes" / "2025-03-04_05-06-07-panic.txt");
    for (const char* piece :
         {"Description: KZO hit an internal error and closed\n", "Signature: panic in engine/list.cpp:10\n",
          "Dump: 2025-03-04_05-06-07-panic.dmp\n", "Drawing with: OpenGL\n",
          "index out of range\n  at engine/list.cpp:10:4\n  thread: main\n\n",
          "-- C++ backtrace --\nframe one\nframe two\n\n", "KZO: 1.0.1 (0123abcd)\n", "Theme: dark\n",
          "Downloads: 4 (1 running), queues: 2\n", "Windows open: main, options\n", "Display scale: 1.25\n"})
        EXPECT_NE(r.text.find(piece), std::string::npos) << piece;
}

}  // namespace
