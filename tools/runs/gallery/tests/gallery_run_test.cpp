// Gallery runs: the version features, the arguments, the listing lines, and whole runs with a scripted
// stand-in gallery-dl (its 1.32.0 listing, the own engine over nginx, "# path" lines, failures, stops) and
// with Debian's own gallery-dl and its direct-link reader on pictures nginx serves.

#include "tools/runs/gallery/gallery_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/runs/network_env.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;
using kzo::testing::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> log_texts(const VideoProgress& p) {
    std::vector<std::string> out;
    for (const RunLogLine& line : p.log) out.push_back(line.text);
    return out;
}

// A process of the group that is not a zombie still runs (an orphan's zombie may wait for its reaper).
bool group_runs(int group) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = read_file(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        int parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z') return true;
    }
    return false;
}

bool has(const std::vector<std::string>& lines, std::string_view text) {
    return std::ranges::find(lines, text) != lines.end();
}

TEST(GalleryFeatures, FollowTheVersion) {
    const struct {
        std::string_view version;
        GalleryFeatures features;
    } cases[] = {
        {"system", {false, false, false}}, {"v1.32.0", {true, true, true}},
        {"1.32", {true, true, true}},      {"1.32.0-dev", {true, true, true}},
        {"1.31.9", {true, true, false}},   {"1.27.1", {true, true, false}},
        {"1.27.0", {false, true, false}},  {"1.24.0", {false, true, false}},
        {"1.23.9", {false, false, false}}, {"1.25.3", {false, true, false}},
        {"no digits", {true, true, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(gallery_dl_features(c.version), c.features) << c.version;
}

TEST(GalleryArgs, RequestArgumentsRewrittenForGalleryDl) {
    const std::vector<std::string> request = {"--referer",
                                              "x",
                                              "--user-agent",
                                              "y",
                                              "--add-header",
                                              "Origin:o",
                                              "--cookies",
                                              "f",
                                              "--no-cookies-from-browser"};
    GalleryArgs with_option = gallery_run_args({true, true, true}, "/d", 5, 1000, request);
    EXPECT_EQ(with_option.download,
              (std::vector<std::string>{"--directory", "/d", "--sleep", "1", "--range", "1-5", "--limit-rate",
                                        "1000", "--cookies", "f", "--user-agent", "y"}));
    EXPECT_EQ(with_option.listing, (std::vector<std::string>{"--directory", "/d", "--range", "1-5",
                                                             "--cookies", "f", "--user-agent", "y", "--print",
                                                             "prepare-after:JQVG {_url}\t{_path}"}));
    EXPECT_EQ(with_option.user_agent, "y");

    GalleryArgs old = gallery_run_args({}, "/d", 0, 0, {});
    ASSERT_EQ(old.download.size(), 6u);
    EXPECT_EQ(old.download[4], "-o");
    EXPECT_TRUE(old.download[5].starts_with("user-agent=KivoDownloadManager/1.0.1 (+")) << old.download[5];
    EXPECT_TRUE(old.download[5].ends_with(") gallery-dl")) << old.download[5];
    EXPECT_EQ("user-agent=" + old.user_agent, old.download[5]);
}

TEST(GalleryListingLine, OnlyFilesBelowTheFolder) {
    const fs::path dest = "/d/pics";
    const struct {
        std::string line;
        bool taken;
    } cases[] = {
        {"JQVG https://h.example/a.jpg\t/d/pics/sub/a.jpg", true},
        {"JQVG  http://h.example/a.jpg \t/d/pics/a.jpg\r", true},
        {"JQVG ftp://h.example/a.jpg\t/d/pics/a.jpg", false},
        {"JQVGhttps://h.example/a.jpg\t/d/pics/a.jpg", false},
        {"JQVG https://h.example/a.jpg /d/pics/a.jpg", false},
        {"JQVG https://h.example/a.jpg\t/d/other/a.jpg", false},
        {"JQVG https://h.example/a.jpg\t/d/pics/../a.jpg", false},
        {"JQVG https://h.example/a.jpg\t/d/pics/./a.jpg", false},
        {"JQVG https://h.example/a.jpg\t/d/picsx/a.jpg", false},
        {"JQVG https://h.example/a.jpg\t/d/pics", false},
        {"JQVG https://h.example/a.jpg\t/d/pics/", false},
        {"JQVG https://h.example/a.jpg\tsub/a.jpg", false},
        {"JQVG relative/a.jpg\t/d/pics/a.jpg", false},
    };
    for (const auto& c : cases) {
        auto entry = gallery_listing_line(c.line, dest);
        EXPECT_EQ(entry.has_value(), c.taken) << c.line;
    }
    auto entry = gallery_listing_line("JQVG https://h.example/a.jpg\t/d/pics/sub/a.jpg\r\n", dest);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->address, "https://h.example/a.jpg");
    EXPECT_EQ(entry->path, fs::path("/d/pics/sub/a.jpg"));
}

// Whatever a listing line holds, an accepted one names a file below the folder, never outside it.
TEST(GalleryListingLineFuzz, AcceptedPathsStayBelowTheFolder) {
    std::mt19937 random(3);
    const std::string pieces[] = {"JQVG ", "https://h/x", "http://", "ftp://", "\t",    "/d/pics",
                                  "/d",    "/",           "..",      ".",      "a.jpg", "//",
                                  " ",     "\r",          "\n",      "\xff",   "sub"};
    int accepted = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string line = i % 2 ? "JQVG https://h/x\t/d/pics/" : "";
        const std::size_t count = random() % 10;
        for (std::size_t k = 0; k < count; ++k) line += pieces[random() % std::size(pieces)];
        auto entry = gallery_listing_line(line, "/d/pics");
        if (!entry) continue;
        auto below = below_folder("/d/pics", entry->path);
        ASSERT_TRUE(below) << line;
        for (const fs::path& part : *below) {
            EXPECT_NE(part, "..") << line;
            EXPECT_NE(part, ".") << line;
        }
        EXPECT_FALSE(entry->path.filename().empty()) << line;
        ++accepted;
    }
    EXPECT_GT(accepted, 1000);
}

TEST(GalleryState, FilesListedOnceAndUpToTheLimit) {
    GalleryState state;
    VideoProgress fresh = state.progress();
    EXPECT_EQ(fresh.bytes_done, 0u);
    EXPECT_EQ(fresh.speed, 0);
    EXPECT_TRUE(fresh.running());
    EXPECT_TRUE(fresh.log.empty());
    EXPECT_FALSE(fresh.transfer);
    state.update([](GalleryFiles& f) {
        add_gallery_file(f, "/a");
        add_gallery_file(f, "/a");
        add_gallery_file(f, "/b");
    });
    EXPECT_EQ(state.copy().all_files, (std::vector<fs::path>{"/a", "/b"}));
    state.update([](GalleryFiles& f) {
        for (std::size_t i = f.all_files.size(); i < kGalleryFileLimit + 5; ++i)
            add_gallery_file(f, "/n" + std::to_string(i));
    });
    EXPECT_EQ(state.copy().all_files.size(), kGalleryFileLimit);
    testing::TempDir dir("gstate");
    write_file(dir.path() / "there", "x");
    EXPECT_EQ(keep_existing_files({dir.path() / "never", dir.path() / "there", dir.path() / "no"}),
              (std::vector<fs::path>{dir.path() / "there"}));
}

// The stand-in linked as "gallery-dl" in a folder of its own, with its script beside it.
class FakeGallery : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = dir_.path() / "bin" / "gallery-dl";
        fs::create_directories(program_.parent_path());
        fs::create_symlink(std::string(KZO_TEST_BIN_DIR) + "/kzo_fake_gallery_dl", program_);
        dest_ = dir_.path() / "pics";
    }

    void script(std::string_view text) { write_file(program_.string() + ".script", text); }

    GalleryStart start(std::string version, std::string address = "https://gallery.example/set/1") {
        GalleryStart s;
        s.program = Installed{std::move(version), program_};
        s.address = std::move(address);
        s.destination = dest_;
        s.marker = [this](const fs::path& path) {
            std::lock_guard lock(marked_mutex_);
            marked_.push_back(path);
        };
        return s;
    }

    VideoProgress run_to_end(GalleryRun& run, std::chrono::seconds limit = 30s) {
        EXPECT_TRUE(testing::eventually([&] { return gallery_run_ended(run); }, limit));
        return gallery_run_snapshot(run);
    }

    // Each run's arguments, in the order the runs began.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> runs;
        std::istringstream in(read_file(program_.string() + ".calls"));
        std::string line;
        while (std::getline(in, line)) {
            if (line == "run") runs.emplace_back();
            if (line.starts_with("arg\t")) runs.back().push_back(line.substr(4));
        }
        return runs;
    }

    std::vector<fs::path> marked() {
        std::lock_guard lock(marked_mutex_);
        return marked_;
    }

    testing::TempDir dir_{"gallery"};
    fs::path program_;
    fs::path dest_;
    std::mutex marked_mutex_;
    std::vector<fs::path> marked_;
};

TEST_F(FakeGallery, OldVersionRunsTheDownloadAloneAndCountsItsLines) {
    script(
        "file a.jpg aaaa\n"
        "out {dest}/a.jpg\n"
        "out # {dest}/old.jpg\n"
        "out # /elsewhere/x.jpg\n"
        "out {dest}/../outside.jpg\n"
        "out /tmp/not-ours.jpg\n"
        "out relative/b.jpg\n"
        "exit 0\n");
    auto run = start_gallery_download(start("1.25.3"));
    ASSERT_TRUE(run) << fmt_proc_error(run.error());
    const VideoProgress end = run_to_end(*run);
    EXPECT_EQ(end.outcome, RunOutcome(RunDone{dest_}));
    EXPECT_EQ(end.bytes_done, 4u);
    EXPECT_EQ(end.speed, 0);
    EXPECT_TRUE(has(log_texts(end), "gallery-dl saved \u20661\u2069 file (2 already there)"))
        << log_texts(end).size();
    const GalleryFiles files = run->shared().state.copy();
    EXPECT_EQ(files.saved_files, (std::vector<fs::path>{dest_ / "a.jpg"}));
    EXPECT_EQ(files.all_files, (std::vector<fs::path>{dest_ / "a.jpg", dest_ / "old.jpg"}));
    EXPECT_EQ(marked(), (std::vector<fs::path>{dest_ / "a.jpg"}));
    const auto runs = calls();
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string> expected = {"--directory",
                                               dest_.string(),
                                               "--sleep",
                                               "1",
                                               "--user-agent",
                                               runs[0][5],
                                               "--ignore-config",
                                               "--",
                                               "https://gallery.example/set/1"};
    EXPECT_EQ(runs[0], expected);
}

// gallery-dl names a file only once it is whole: the bytes it wrote show before that.
TEST_F(FakeGallery, BytesShowWhileGalleryDlWritesAFile) {
    script(
        "file big.jpg 0123456789\n"
        "sleep 8000\n"
        "out {dest}/big.jpg\n"
        "exit 0\n");
    auto run = start_gallery_download(start("1.25.3"));
    ASSERT_TRUE(run) << fmt_proc_error(run.error());
    EXPECT_TRUE(testing::eventually([&] { return gallery_run_snapshot(*run).bytes_done == 10; }, 7000ms));
    EXPECT_FALSE(gallery_run_ended(*run));
    const VideoProgress end = run_to_end(*run);
    EXPECT_EQ(end.outcome, RunOutcome(RunDone{dest_}));
    EXPECT_EQ(end.bytes_done, 10u);
}

TEST_F(FakeGallery, FailuresKeepTheFolderWhenFilesCameAndFailWithoutThem) {
    script(
        "file a.jpg 1\n"
        "out {dest}/a.jpg\n"
        "file b.jpg 2\n"
        "out {dest}/b.jpg\n"
        "err ERROR: the third picture went away\n"
        "exit 4\n");
    auto some = start_gallery_download(start("1.31.0"));
    ASSERT_TRUE(some);
    const VideoProgress after_some = run_to_end(*some);
    EXPECT_EQ(after_some.outcome, RunOutcome(RunDone{dest_}));
    const auto texts = log_texts(after_some);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Some files failed: gallery-dl failed: the third picture went away");
    EXPECT_TRUE(has(texts, "gallery-dl saved \u20662\u2069 files (0 already there)"));
    EXPECT_TRUE(has(calls()[0], "--no-input"));

    script("err ERROR: Unsupported URL 'x'\nexit 64\n");
    auto none = start_gallery_download(start("1.31.0"));
    ASSERT_TRUE(none);
    const VideoProgress after_none = run_to_end(*none);
    EXPECT_EQ(after_none.outcome,
              RunOutcome(RunFailed{engine::RunError::Message{
                  "{tool} failed: {error}", {{"tool", "gallery-dl"}, {"error", "Unsupported URL 'x'"}}}}));
    for (const std::string& text : log_texts(after_none)) EXPECT_FALSE(text.starts_with("Some files failed"));
}

TEST_F(FakeGallery, ListingOwnEngineAndDownloadRun) {
    if (!testing::NginxServer::installed()) GTEST_SKIP() << "nginx is not installed";
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    write_file(server->root() / "p" / "1.jpg", "first picture");
    write_file(server->root() / "p" / "2.jpg", "second picture");
    write_file(dest_ / "sub" / "0.jpg", "on disk before");
    const std::string base = server->base_url();
    script(
        "[listing]\n"
        "out JQVG " +
        base +
        "/p/1.jpg\\t{dest}/sub/1.jpg\n"
        "out JQVG " +
        base +
        "/p/2.jpg\\t{dest}/2.jpg\n"
        "out JQVG " +
        base +
        "/p/0.jpg\\t{dest}/sub/0.jpg\n"
        "out JQVG " +
        base +
        "/p/1.jpg\\t{dest}/../escaped.jpg\n"
        "out JQVG " +
        base + "/p/1.jpg\\t" + (dir_.path() / "elsewhere.jpg").string() +
        "\n"
        "out JQVG ftp://127.0.0.1/p/1.jpg\\t{dest}/ftp.jpg\n"
        "exit 0\n"
        "[download]\n"
        "out # {dest}/sub/1.jpg\n"
        "out # {dest}/2.jpg\n"
        "out # {dest}/sub/0.jpg\n"
        "file 3.jpg third\n"
        "out {dest}/3.jpg\n"
        "exit 0\n");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-gal", 2, "kzo-gal-b", 2, {}}};
    GalleryStart s = start("1.32.0");
    s.engine = GalleryEngine{&runtime, {}};
    s.engine->options.retry_delay = 10ms;
    auto run = start_gallery_download(std::move(s));
    ASSERT_TRUE(run) << fmt_proc_error(run.error());
    const VideoProgress end = run_to_end(*run);
    EXPECT_EQ(end.outcome, RunOutcome(RunDone{dest_}));
    const auto texts = log_texts(end);
    EXPECT_TRUE(has(texts, "gallery-dl listed \u20663\u2069 files (1 already there)"));
    EXPECT_TRUE(has(texts, "KZO saved \u20662\u2069 files, gallery-dl 1 (1 already there)"));
    EXPECT_EQ(read_file(dest_ / "sub" / "1.jpg"), "first picture");
    EXPECT_EQ(read_file(dest_ / "2.jpg"), "second picture");
    EXPECT_FALSE(fs::exists(dir_.path() / "escaped.jpg"));
    EXPECT_FALSE(fs::exists(dir_.path() / "elsewhere.jpg"));
    EXPECT_FALSE(fs::exists(dest_ / "ftp.jpg"));
    const GalleryFiles files = run->shared().state.copy();
    EXPECT_EQ(files.engine_count, 2u);
    EXPECT_EQ(files.saved_files,
              (std::vector<fs::path>{dest_ / "sub" / "1.jpg", dest_ / "2.jpg", dest_ / "3.jpg"}));
    EXPECT_EQ(marked(), files.saved_files);
    EXPECT_EQ(end.bytes_done, std::string("first picture").size() + std::string("second picture").size() + 5);
    EXPECT_FALSE(end.transfer);
    const auto runs = calls();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(has(runs[0], "--print"));
    EXPECT_TRUE(has(runs[0], "prepare-after:JQVG {_url}\t{_path}"));
    EXPECT_FALSE(has(runs[0], "--sleep"));
    EXPECT_FALSE(has(runs[1], "--print"));
    EXPECT_TRUE(has(runs[1], "--sleep"));
    // The pictures went over the program's own connections, with its agent and the gallery as referer.
    const std::string access = server->access_log();
    EXPECT_NE(access.find("/p/1.jpg"), std::string::npos) << access;
    EXPECT_EQ(access.find("/p/0.jpg"), std::string::npos) << access;
    EXPECT_NE(access.find("\"https://gallery.example/set/1\""), std::string::npos) << access;
    EXPECT_NE(access.find("KivoDownloadManager/1.0.1 (+"), std::string::npos) << access;
}

TEST_F(FakeGallery, NothingListedThenTheDownloadRun) {
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-gal", 1, "kzo-gal-b", 1, {}}};
    script("[listing]\nerr ERROR: no listing here\nexit 1\n[download]\nexit 0\n");
    GalleryStart s = start("1.32.0");
    s.engine = GalleryEngine{&runtime, {}};
    auto run = start_gallery_download(std::move(s));
    ASSERT_TRUE(run);
    const VideoProgress end = run_to_end(*run);
    const auto texts = log_texts(end);
    EXPECT_TRUE(has(texts, "gallery-dl listed \u20660\u2069 files (0 already there)"));
    EXPECT_TRUE(has(texts, "gallery-dl listed no files: gallery-dl failed: no listing here"));
    EXPECT_TRUE(has(texts, "gallery-dl saved \u20660\u2069 files (0 already there)"));
    EXPECT_EQ(end.outcome, RunOutcome(RunDone{dest_}));
    EXPECT_EQ(calls().size(), 2u);

    // In German the listing's reason is German too, round gallery-dl's own words.
    GalleryStart again = start("1.32.0");
    again.engine = GalleryEngine{&runtime, {}};
    i18n::apply_language_choice("de");
    auto german = start_gallery_download(std::move(again));
    ASSERT_TRUE(german);
    const VideoProgress german_end = run_to_end(*german);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_TRUE(
        has(log_texts(german_end),
            "gallery-dl hat keine Dateien aufgelistet: gallery-dl ist fehlgeschlagen: no listing here"));
}

TEST_F(FakeGallery, StopDuringTheListingEndsIt) {
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-gal", 1, "kzo-gal-b", 1, {}}};
    script("[listing]\nout started\nsleep 30000\n[download]\nexit 0\n");
    GalleryStart s = start("1.32.0");
    s.engine = GalleryEngine{&runtime, {}};
    auto run = start_gallery_download(std::move(s));
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return calls().size() == 1; }));
    int pid = 0;
    ASSERT_TRUE(testing::eventually([&] {
        std::lock_guard lock(run->shared().helper_mutex);
        if (run->shared().helper) pid = run->shared().helper->pid();
        return pid > 0;
    }));
    const auto began = std::chrono::steady_clock::now();
    stop_gallery_run(*run);
    const VideoProgress end = run_to_end(*run, 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_EQ(end.outcome, RunOutcome(RunStopped{}));
    EXPECT_TRUE(end.log.empty());
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_TRUE(testing::eventually([&] { return !group_runs(pid); }, 5s));
    stop_gallery_run(*run);
    EXPECT_EQ(gallery_run_snapshot(*run).outcome, RunOutcome(RunStopped{}));
}

TEST_F(FakeGallery, StopDuringTheDownloadRunEndsItsGroupWithoutASummary) {
    script("file a.jpg a\nout {dest}/a.jpg\ngrandchild 30000\nsleep 30000\nexit 0\n");
    auto run = start_gallery_download(start("1.25.3"));
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return run->shared().state.copy().saved_count == 1; }));
    int pid = 0;
    {
        std::lock_guard lock(run->shared().helper_mutex);
        ASSERT_TRUE(run->shared().helper);
        pid = run->shared().helper->pid();
    }
    stop_gallery_run(*run);
    const VideoProgress end = run_to_end(*run, 10s);
    EXPECT_EQ(end.outcome, RunOutcome(RunStopped{}));
    EXPECT_TRUE(end.log.empty());
    EXPECT_TRUE(marked().empty());
    // The group goes whole: gallery-dl and the child it started.
    EXPECT_TRUE(testing::eventually([&] { return !group_runs(pid); }, 5s));
}

TEST_F(FakeGallery, AStoppedOwnEngineShowsRunningUntilItHasWoundDown) {
    if (!testing::NginxServer::installed()) GTEST_SKIP() << "nginx is not installed";
    testing::NginxOptions slow;
    slow.rate_limit = 20000;
    auto server = testing::NginxServer::start(slow);
    ASSERT_TRUE(server) << server.error();
    write_file(server->root() / "big.jpg", std::string(4 << 20, 'p'));
    script("[listing]\nout JQVG " + server->url("/big.jpg") +
           "\\t{dest}/big.jpg\nexit 0\n[download]\nexit 0\n");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-gal", 2, "kzo-gal-b", 2, {}}};
    GalleryStart s = start("1.32.0");
    s.engine = GalleryEngine{&runtime, {}};
    auto run = start_gallery_download(std::move(s));
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return gallery_run_snapshot(*run).bytes_done > 0; }));
    const VideoProgress moving = gallery_run_snapshot(*run);
    ASSERT_TRUE(moving.transfer);
    EXPECT_FALSE(moving.transfer->connections.empty());
    stop_gallery_run(*run);
    const VideoProgress winding = gallery_run_snapshot(*run);
    EXPECT_EQ(winding.outcome, RunOutcome(RunRunning{}));
    EXPECT_EQ(winding.speed, 0);
    const VideoProgress end = run_to_end(*run, 10s);
    EXPECT_EQ(end.outcome, RunOutcome(RunStopped{}));
    EXPECT_FALSE(run->shared().download_started);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_FALSE(fs::exists(dest_ / "big.jpg"));
}

TEST_F(FakeGallery, AGrandchildHoldingTheOutputIsLeftAfterTwoSeconds) {
    script("file a.jpg a\nout {dest}/a.jpg\ngrandchild 30000\nexit 0\n");
    const auto began = std::chrono::steady_clock::now();
    auto run = start_gallery_download(start("1.25.3"));
    ASSERT_TRUE(run);
    const VideoProgress end = run_to_end(*run, 20s);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(end.outcome, RunOutcome(RunDone{dest_}));
    EXPECT_TRUE(has(log_texts(end), "gallery-dl saved \u20661\u2069 file (0 already there)"));
}

// The summaries are whole translated messages; the counts go in as they came, the helper's reason in the
// same language round its own words.
TEST_F(FakeGallery, SummariesShowInTheActiveLanguage) {
    struct Row {
        std::string_view language;
        std::string saved;
        std::string failed;
    };
    const Row rows[] = {
        {"de", "Von gallery-dl gespeicherte Dateien: \u20662\u2069 (bereits vorhanden: 0)",
         "Einige Dateien sind fehlgeschlagen: gallery-dl ist fehlgeschlagen: the third picture went away"},
        {"ja", "gallery-dl が保存したファイル: \u20662\u2069 件 (既にあるもの 0 件)",
         "一部のファイルが失敗しました: gallery-dl が失敗しました: the third picture went away"},
        // A right-to-left message isolates what it is given; the count is written in the language's digits.
        {"ar", "الملفات التي حفظها gallery-dl: \u2066\u0662\u2069 (الموجودة مسبقًا: \u20680\u2069)",
         "فشلت بعض الملفات: \u2068فشل \u2068gallery-dl\u2069: \u2068the third picture went away\u2069\u2069"},
    };
    for (const Row& row : rows) {
        script(
            "file a.jpg 1\nout {dest}/a.jpg\nfile b.jpg 2\nout {dest}/b.jpg\n"
            "err ERROR: the third picture went away\nexit 4\n");
        i18n::apply_language_choice(row.language);
        ASSERT_EQ(i18n::active_language_code(), row.language);
        auto run = start_gallery_download(start("1.31.0"));
        ASSERT_TRUE(run);
        const VideoProgress end = run_to_end(*run);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(end.outcome, RunOutcome(RunDone{dest_})) << row.language;
        const auto texts = log_texts(end);
        EXPECT_TRUE(has(texts, row.saved)) << row.language;
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), row.failed);
        for (const std::string& text : texts)
            EXPECT_EQ(text.find("already there"), std::string::npos) << text;
        fs::remove_all(dest_);
    }
}

TEST_F(FakeGallery, AnAddressWithALineFeedFailsEveryCommand) {
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-gal", 1, "kzo-gal-b", 1, {}}};
    script("exit 0\n");
    GalleryStart s = start("1.32.0", "https://gallery.example/a\nb");
    s.engine = GalleryEngine{&runtime, {}};
    auto run = start_gallery_download(std::move(s));
    ASSERT_TRUE(run);
    const VideoProgress end = run_to_end(*run);
    EXPECT_TRUE(
        has(log_texts(end), "gallery-dl couldn't list the files: an argument contains a line break or NUL"));
    EXPECT_EQ(
        end.outcome,
        RunOutcome(RunFailed{engine::RunError::Message{"an argument contains a line break or NUL", {}}}));
    EXPECT_FALSE(fs::exists(program_.string() + ".calls"));
}

// A folder that cannot be made refuses the start with the system's failure inside the run's message, worded
// in the language of the moment it is shown; the log keeps the English and gallery-dl never runs.
TEST_F(FakeGallery, AFolderThatCannotBeMadeRefusesTheStartInTheLanguageShown) {
    script("exit 0\n");
    write_file(dir_.path() / "plain", "a file");
    dest_ = dir_.path() / "plain" / "pics";
    auto run = start_gallery_download(start("1.25.3"));
    ASSERT_FALSE(run);
    const engine::RunError error = proc_error_message(run.error());
    const std::string english = "could not start gallery-dl: Not a directory";
    EXPECT_EQ(engine::run_error_text(error), english);
    i18n::apply_language_choice("de");
    EXPECT_EQ(engine::run_error_text(error), "gallery-dl konnte nicht gestartet werden: Not a directory");
    EXPECT_EQ(engine::run_error_log_text(error), english);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_FALSE(fs::exists(program_.string() + ".calls"));
}

TEST_F(FakeGallery, TheCookieFileLivesAsLongAsTheRun) {
    script("sleep 300\nexit 0\n");
    GalleryStart s = start("1.25.3", "https://gallery.example/set/1");
    s.request.cookies = "sid=abc";
    auto run = start_gallery_download(std::move(s));
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return calls().size() == 1; }));
    const auto args = calls()[0];
    auto at = std::ranges::find(args, "--cookies");
    ASSERT_NE(at, args.end());
    const fs::path cookie_file = *(at + 1);
    EXPECT_NE(read_file(cookie_file).find("sid\tabc"), std::string::npos);
    EXPECT_EQ(fs::status(cookie_file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    run_to_end(*run);
    EXPECT_FALSE(fs::exists(cookie_file));
}

TEST_F(FakeGallery, BadStartsAreRefusedBeforeAnythingRuns) {
    write_file(dir_.path() / "file", "x");
    GalleryStart blocked = start("1.25.3");
    blocked.destination = dir_.path() / "file" / "pics";
    auto refused = start_gallery_download(std::move(blocked));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProcErrorKind::Start);
    GalleryStart bad = start("1.25.3");
    bad.request.referer = "https://a.example/\nx";
    auto bad_arg = start_gallery_download(std::move(bad));
    ASSERT_FALSE(bad_arg);
    EXPECT_EQ(bad_arg.error().kind, ProcErrorKind::BadArgument);
}

TEST_F(FakeGallery, TheProxyLoginReachesGalleryDlOnlyThroughItsEnvironment) {
    net::ManualProxy proxy;
    proxy.url = "http://127.0.0.1:3128";
    proxy.user = "user";
    proxy.password = "s3cret-pass";
    proxy.http = proxy.https = true;
    script("exit 0\n");
    GalleryStart s = start("1.25.3");
    s.network.proxy = proxy;
    auto run = start_gallery_download(std::move(s));
    ASSERT_TRUE(run);
    run_to_end(*run);
    const std::string calls_text = read_file(program_.string() + ".calls");
    EXPECT_NE(calls_text.find("env\tHTTPS_PROXY=http://user:s3cret-pass@127.0.0.1:3128\n"),
              std::string::npos);
    std::istringstream lines(calls_text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("cmdline\t") || line.starts_with("arg\t")) {
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        }
    }
}

// Debian's gallery-dl with its direct-link reader: saved, then already there.
TEST(RealGalleryDl, DirectLinksOnLoopback) {
    auto found = find_on_path("gallery-dl");
    if (!found || !testing::NginxServer::installed()) GTEST_SKIP() << "gallery-dl or nginx is not installed";
    auto version = program_version(found->exe, ToolKind::GalleryDl);
    ASSERT_TRUE(version);
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    write_file(server->root() / "picture.png", "not really a png, but bytes");
    testing::TempDir dir("realgallery");
    auto once = [&] {
        GalleryStart s;
        s.program = *version;
        s.address = server->url("/picture.png");
        s.destination = dir.path() / "out";
        auto run = start_gallery_download(std::move(s));
        EXPECT_TRUE(run);
        EXPECT_TRUE(testing::eventually([&] { return gallery_run_ended(*run); }, 60s));
        return std::pair(gallery_run_snapshot(*run), run->shared().state.copy());
    };
    auto [first, first_files] = once();
    EXPECT_EQ(first.outcome, RunOutcome(RunDone{dir.path() / "out"})) << log_texts(first).size();
    EXPECT_TRUE(has(log_texts(first), "gallery-dl saved \u20661\u2069 file (0 already there)"));
    ASSERT_EQ(first_files.saved_files.size(), 1u);
    EXPECT_EQ(read_file(first_files.saved_files[0]), "not really a png, but bytes");
    auto [second, second_files] = once();
    EXPECT_TRUE(has(log_texts(second), "gallery-dl saved \u20660\u2069 files (1 already there)"));
    EXPECT_EQ(second_files.all_files, first_files.saved_files);
}

}  // namespace
}  // namespace kzo::tools
