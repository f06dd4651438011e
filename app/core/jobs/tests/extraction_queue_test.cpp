#include "app/core/jobs/extraction_queue.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <zlib.h>

#include <algorithm>

#include "app/core/jobs/tests/archive_fixtures.hpp"
#include "app/core/tests/refused_thread.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/desktop/trash.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/log.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using extract::ExtractError;

using fixtures::complete_item;

// Runs every worker body on the calling thread, so a job's result is there on the next tick.
WorkerStart inline_start() {
    return [](std::string_view, std::function<void()> body) -> ThreadStarted {
        body();
        return {};
    };
}

std::vector<std::string> texts(const ExtractTickResult& r) {
    std::vector<std::string> out;
    for (const auto& e : r.log) out.push_back(e.text);
    return out;
}

class RealExtractionTest : public ::testing::Test {
  protected:
    // Ticks until the running job's result is taken; the worker's wake says when to look.
    ExtractTickResult run_to_result() {
        auto [tx, rx] = platform::make_channel<int>();
        Wake wake = [tx] { tx.send(1); };
        ExtractTickResult started = queue.tick(wake);
        EXPECT_EQ(texts(started), std::vector<std::string>{"Extracting the archive..."});
        EXPECT_TRUE(started.list_changed);
        EXPECT_EQ(rx.recv_for(60s).first, platform::RecvStatus::Value);
        return queue.tick(wake);
    }

    testing::TempDir tmp;
    model::Settings settings;
    ExtractionQueue queue{archive_runner({})};
};

TEST_F(RealExtractionTest, FinishedTarIsExtractedOnceAndLogged) {
    fs::path archive = tmp.path() / "pack.tar";
    fixtures::write_tar(archive, {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}});
    model::Item item = complete_item(4, archive);
    std::vector<model::Item> items{item};
    queue.queue_extraction(item, items, settings, false);
    ASSERT_EQ(queue.waiting().size(), 1u);

    ExtractTickResult done = run_to_result();
    EXPECT_EQ(queue.running(), nullptr);
    EXPECT_TRUE(done.list_changed);
    fs::path folder = tmp.path() / "pack";
    ASSERT_EQ(done.log.size(), 1u);
    EXPECT_EQ(done.log[0].id, 4u);
    EXPECT_EQ(done.log[0].text,
              "Extracted \u20663\u2069 files to " + i18n::isolate_text(i18n::kLri, folder.string()));
    EXPECT_EQ(platform::read_file(folder / "b.txt").value_or(""), "beta");
    EXPECT_TRUE(fs::exists(archive));  // left alone

    // The automatic follow-up does not extract it again in this run; the user's Extract does.
    queue.queue_extraction(item, items, settings, false);
    EXPECT_TRUE(queue.waiting().empty());
    queue.queue_extraction(item, items, settings, true);
    EXPECT_EQ(queue.waiting().size(), 1u);
    queue.queue_extraction(item, items, settings, true);  // already waiting
    EXPECT_EQ(queue.waiting().size(), 1u);
}

// The extended attribute's value, or none.
std::optional<std::string> attribute(const fs::path& file, const char* name) {
    char value[512] = {};
    const ssize_t n = ::getxattr(file.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

TEST(ExtractionWithTheDesktop, DeleteAfterTrashesTheArchiveAndTheFilesCarryTheirOrigin) {
    testing::TempDir tmp("kzo-extract-trash");
    const fs::path downloads = tmp.path() / "downloads";
    fs::create_directories(downloads);
    const fs::path trash = tmp.path() / "Trash";
    ExtractTools tools;
    tools.trash = [&](const fs::path& file) {
        return platform::move_to_trash(file, {trash}).outcome == platform::TrashOutcome::Trashed;
    };
    ExtractionQueue queue(archive_runner(tools), inline_start());
    const fs::path archive = downloads / "pack.zip";
    fixtures::write_stored_zip(archive, {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    model::Item item = complete_item(4, archive);
    item.url = "https://user:secret@127.0.0.1/pack.zip";
    item.referer = "https://127.0.0.1/page";
    model::Settings settings;
    settings.extract_delete = true;
    settings.extract_subfolder = 2;
    queue.queue_extraction(item, {item}, settings, false);
    ASSERT_EQ(queue.waiting().size(), 1u);
    EXPECT_TRUE(queue.waiting().front().delete_after);
    (void)queue.tick({});
    const ExtractTickResult done = queue.tick({});
    ASSERT_FALSE(done.log.empty());

    EXPECT_EQ(texts(done).back(), "The archive was moved to the Trash");
    EXPECT_FALSE(fs::exists(archive)) << "moved to the trash";
    EXPECT_EQ(platform::read_file(trash / "files" / "pack.zip").has_value(), true);
    EXPECT_TRUE(fs::exists(trash / "info" / "pack.zip.trashinfo"));
    const fs::path extracted = downloads / "a.txt";
    ASSERT_EQ(platform::read_file(extracted).value_or(""), "alpha");
    // A file system without user attributes (an older tmpfs) cannot carry the mark: nothing to check there.
    if (::setxattr((downloads / "sub").c_str(), "user.kzo-probe", "1", 1, 0) != 0) {
        GTEST_SKIP() << "no user attributes on " << downloads;
    }
    for (const fs::path& file : {extracted, downloads / "sub" / "b.txt"}) {
        EXPECT_EQ(attribute(file, "user.xdg.origin.url"), "https://127.0.0.1/pack.zip") << file;
        EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), "https://127.0.0.1/page") << file;
    }
}

// "Mark downloaded files as coming from the internet" unticked: the extracted files carry no origin.
TEST(ExtractionWithTheDesktop, WithMarkingOffTheFilesCarryNoOrigin) {
    testing::TempDir tmp("kzo-extract-nomark");
    const fs::path downloads = tmp.path() / "downloads";
    fs::create_directories(downloads);
    if (::setxattr(downloads.c_str(), "user.kzo-probe", "1", 1, 0) != 0) {
        GTEST_SKIP() << "no user attributes on " << downloads;
    }
    ExtractionQueue queue(archive_runner({}), inline_start());
    const fs::path archive = downloads / "pack.zip";
    fixtures::write_stored_zip(archive, {{"a.txt", "alpha"}});
    model::Item item = complete_item(4, archive);
    item.url = "https://127.0.0.1/pack.zip";
    item.referer = "https://127.0.0.1/page";
    model::Settings settings;
    settings.extract_subfolder = 2;
    settings.mark_downloads = false;
    queue.queue_extraction(item, {item}, settings, false);
    (void)queue.tick({});
    const ExtractTickResult done = queue.tick({});
    ASSERT_FALSE(done.log.empty());
    const fs::path extracted = downloads / "a.txt";
    ASSERT_EQ(platform::read_file(extracted).value_or(""), "alpha");
    EXPECT_EQ(attribute(extracted, "user.xdg.origin.url"), std::nullopt);
    EXPECT_EQ(attribute(extracted, "user.xdg.referrer.url"), std::nullopt);
}

TEST_F(RealExtractionTest, OneFileGivesTheSingularText) {
    fs::path archive = tmp.path() / "one.tar";
    fixtures::write_tar(archive, {{"only.txt", "x"}});
    model::Item item = complete_item(1, archive);
    queue.queue_extraction(item, {item}, settings, false);
    ExtractTickResult done = run_to_result();
    ASSERT_EQ(done.log.size(), 1u);
    EXPECT_EQ(done.log[0].text,
              "Extracted \u20661\u2069 file to " + i18n::isolate_text(i18n::kLri, tmp.path().string()));
    EXPECT_TRUE(fs::exists(tmp.path() / "only.txt"));
}

TEST_F(RealExtractionTest, DamagedArchiveIsLoggedAndFreedForALaterTry) {
    fs::path archive = tmp.path() / "bad.tar.gz";
    ASSERT_TRUE(platform::write_text_file(archive, std::string("\x1f\x8b\x08\x00garbage-not-gzip", 20)));
    model::Item item = complete_item(2, archive);
    queue.queue_extraction(item, {item}, settings, false);
    ExtractTickResult done = run_to_result();
    ASSERT_EQ(done.log.size(), 1u);
    EXPECT_EQ(done.log[0].text.rfind("Couldn't extract \u2068bad.tar.gz\u2069: ", 0), 0u) << done.log[0].text;
    EXPECT_FALSE(queue.known(archive));
    queue.queue_extraction(item, {item}, settings, false);
    EXPECT_EQ(queue.waiting().size(), 1u);
}

// Each download's file, so the folder holds what the list says.
void lay_out(const std::vector<model::Item>& items) {
    for (const auto& item : items) {
        fs::create_directories(item.dest.parent_path());
        ASSERT_TRUE(platform::write_text_file(item.dest, "volume"));
    }
}

TEST(QueueExtraction, VolumeSetsAreQueuedWholeAndInOrder) {
    testing::TempDir tmp;
    const fs::path dl = tmp.path() / "dl";
    auto in = [&](const char* name) { return dl / name; };
    std::vector<model::Item> set{complete_item(1, in("a.part2.rar")), complete_item(2, in("a.part1.rar")),
                                 complete_item(3, in("a.part3.rar")), complete_item(4, in("b.part1.rar"))};
    model::Settings settings;
    lay_out(set);
    {
        ExtractionQueue q(archive_runner({}), inline_start());
        q.queue_extraction(set[2], set, settings, false);  // clicked part3
        ASSERT_EQ(q.waiting().size(), 1u);
        const ExtractJob& job = q.waiting().front();
        EXPECT_EQ(job.ids, (std::vector<std::uint64_t>{2, 1, 3}));
        EXPECT_EQ(job.archive, in("a.part1.rar"));
        EXPECT_EQ(job.volumes,
                  (std::vector<fs::path>{in("a.part1.rar"), in("a.part2.rar"), in("a.part3.rar")}));
        EXPECT_EQ(job.source, "http://127.0.0.1/a.part1.rar");
    }
    struct Case {
        const char* name;
        std::function<void(std::vector<model::Item>&)> change;
        std::size_t jobs;
    };
    const Case cases[] = {
        {"a volume still queued", [](auto& v) { v[0].status = model::DownloadStatus::Queued; }, 0},
        {"a gap in the numbers", [](auto& v) { v.erase(v.begin()); }, 0},
        {"not starting at one", [](auto& v) { v.erase(v.begin() + 1); }, 0},
        {"upper-case base name",
         [&](auto& v) {
             v[1].file_name = "A.PART1.RAR";
             v[1].dest = in("A.PART1.RAR");
         },
         1},
        {"another folder's volume", [&](auto& v) { v[1].dest = tmp.path() / "other" / "a.part1.rar"; }, 0},
        {"another package's copy",
         [](auto& v) {
             v[0].package = model::PackageTag{9, "p", false, false};
             v.push_back(v[0]);
             v.back().id = 8;
             v.back().package = std::nullopt;
             v[1].package = v[2].package = v[0].package;  // 1, 2, 3 in package 9; 8 alone
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp.path() / "dl");
        fs::remove_all(tmp.path() / "other");
        auto items = set;
        c.change(items);
        lay_out(items);
        ExtractionQueue q(archive_runner({}), inline_start());
        auto clicked = std::ranges::find(items, std::uint64_t{3}, &model::Item::id);
        ASSERT_NE(clicked, items.end());
        q.queue_extraction(*clicked, items, settings, false);
        EXPECT_EQ(q.waiting().size(), c.jobs);
        if (c.jobs == 1) {
            EXPECT_EQ(q.waiting().front().ids.size(), 3u);
        }
    }
}

// A RAR 5 volume that ends in its end-of-archive header, saying whether more volumes follow.
std::string rar5_volume(bool more) {
    std::string header("\x03\x05\x00", 3);
    header.push_back(more ? '\x01' : '\x00');
    auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(header.data()), 4));
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    out += std::string(30, 'p');
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((crc >> (8 * k)) & 0xFF));
    return out + header;
}

// A set's volumes arrive one download at a time, in the order given: only when the last one makes the set
// whole is it extracted, from its first volume, whatever order they came in.
TEST(QueueExtraction, AVolumeSetIsExtractedOnceItsFolderHoldsItWhole) {
    const auto seven_zip = kzo::testing::find_program("7zz");
    KZO_SKIP_IF_MISSING(seven_zip.value_or("7zz"), "7-Zip");
    const auto zip = kzo::testing::find_program("zip");
    KZO_SKIP_IF_MISSING(zip.value_or("zip"), "zip");
    testing::TempDir tmp;
    const fs::path made = tmp.path() / "made";
    fs::create_directories(made);
    std::string data;
    for (int i = 0; i < 150000; ++i) data += static_cast<char>((i * 7919) % 251);
    ASSERT_TRUE(platform::write_text_file(made / "data.bin", data));
    auto run =
        kzo::testing::run_tool(seven_zip->string(), {"a", "-mx0", "-v60k", "Film.7z", "data.bin"}, made);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    run = kzo::testing::run_tool(zip->string(), {"-q", "-0", "-s", "64k", "span.zip", "data.bin"}, made);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : {"Film.7z.003", "span.z02", "span.zip"}) ASSERT_TRUE(fs::exists(made / name));
    for (auto [name, more] : {std::pair{"Show.part1.rar", true},
                              {"Show.part2.rar", true},
                              {"Show.part3.rar", false},
                              {"Mov.part1.rar", true},
                              {"Mov.part2.rar", true},
                              {"Mov.part4.rar", false},
                              {"Old.r00", true},
                              {"Old.r01", false}})
        ASSERT_TRUE(platform::write_text_file(made / name, rar5_volume(more)));

    enum class End { Extracted, Queued, Waiting };
    struct Case {
        std::vector<const char*> arrivals;
        const char* first;  // the volume the job starts from
        End end;
    };
    const Case cases[] = {
        {{"Film.7z.001", "Film.7z.003", "Film.7z.002"}, "Film.7z.001", End::Extracted},
        {{"Film.7z.003", "Film.7z.002", "Film.7z.001"}, "Film.7z.001", End::Extracted},
        {{"Film.7z.001", "Film.7z.002"}, "", End::Waiting},
        {{"span.z01", "span.z02", "span.zip"}, "span.z01", End::Extracted},
        {{"span.z02", "span.zip", "span.z01"}, "span.z01", End::Extracted},
        {{"span.zip", "span.z01"}, "", End::Waiting},
        {{"Show.part3.rar", "Show.part1.rar", "Show.part2.rar"}, "Show.part1.rar", End::Queued},
        {{"Show.part1.rar", "Show.part2.rar"}, "", End::Waiting},
        {{"Mov.part1.rar", "Mov.part2.rar", "Mov.part4.rar"}, "", End::Waiting},
        {{"Old.r00", "Old.r01"}, "", End::Waiting},
    };
    model::Settings settings;
    settings.extract_subfolder = 1;
    int at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arrivals.front()) + ", case " + std::to_string(at));
        const fs::path dl = tmp.path() / ("dl" + std::to_string(at++));
        fs::create_directories(dl);
        ExtractTools tools;
        tools.seven_zip = seven_zip;
        ExtractionQueue q(archive_runner(tools), inline_start());
        std::vector<model::Item> items;
        for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
            fs::copy_file(made / c.arrivals[i], dl / c.arrivals[i]);
            items.push_back(complete_item(i + 1, dl / c.arrivals[i]));
            q.queue_extraction(items.back(), items, settings, false);
            const bool last = i + 1 == c.arrivals.size();
            ASSERT_EQ(q.waiting().size(), last && c.end != End::Waiting ? 1u : 0u) << c.arrivals[i];
        }
        if (c.end == End::Waiting) continue;
        const ExtractJob& job = q.waiting().front();
        EXPECT_EQ(job.archive, dl / c.first);
        EXPECT_EQ(job.volumes.front(), dl / c.first);
        EXPECT_EQ(job.volumes.size(), c.arrivals.size());
        EXPECT_EQ(job.ids.size(), c.arrivals.size());
        if (c.end != End::Extracted) continue;
        (void)q.tick({});
        const ExtractTickResult done = q.tick({});
        ASSERT_FALSE(done.log.empty());
        const std::string name = c.first;
        const fs::path folder = dl / name.substr(0, name.find('.'));  // named after the archive
        EXPECT_EQ(platform::read_file(folder / "data.bin").value_or(""), data) << texts(done).back();
    }
}

TEST(QueueExtraction, PlainArchiveTakesItsSettingsAndPasswords) {
    model::Settings settings;
    settings.archive_passwords = "one\r\n\npkg\ntwo";
    settings.extract_subfolder = 7;
    settings.extract_delete = true;
    model::Item item = complete_item(5, "/dl/a.zip");
    item.package = model::PackageTag{3, "p", true, false};
    ExtractionQueue q(archive_runner({}), inline_start());
    q.queue_extraction(item, {item}, settings, false, std::string("pkg"));
    ASSERT_EQ(q.waiting().size(), 1u);
    const ExtractJob& job = q.waiting().front();
    EXPECT_EQ(job.volumes, (std::vector<fs::path>{"/dl/a.zip"}));
    EXPECT_EQ(job.passwords, (std::vector<std::string>{"pkg", "one", "two"}));
    EXPECT_TRUE(job.password_known);
    EXPECT_FALSE(job.delete_after);  // the package's choice wins
    EXPECT_EQ(job.subfolder, 0);

    model::Item text = complete_item(6, "/dl/readme.txt");
    model::Item video = complete_item(7, "/dl/v.zip");
    video.video = model::VideoSpec{};
    model::Item running = complete_item(8, "/dl/r.zip");
    running.status = model::DownloadStatus::Downloading;
    for (const auto& i : {text, video, running}) q.queue_extraction(i, {i}, settings, true);
    EXPECT_EQ(q.waiting().size(), 1u);
}

// A runner that opens the archive only with the password "right".
struct PasswordRunner {
    std::vector<std::optional<std::string>>* tried;
    ExtractJobResult operator()(const ExtractJob& job, const std::atomic<bool>&) const {
        tried->push_back(job.password);
        if (!job.password) return std::unexpected(ExtractError::needs_password());
        if (*job.password != "right") return std::unexpected(ExtractError::wrong_password());
        return ExtractOutcome{.files = 2, .folder = "/dl/a"};
    }
};

TEST(ExtractionPasswords, SavedPasswordsAreTriedBeforeTheWindowAsks) {
    std::vector<std::optional<std::string>> tried;
    ExtractionQueue q(PasswordRunner{&tried}, inline_start());
    model::Settings settings;
    settings.archive_passwords = "x\ny\nright";
    model::Item item = complete_item(1, "/dl/a.zip");
    q.queue_extraction(item, {item}, settings, false);

    std::vector<std::string> all;
    for (int i = 0; i < 8 && (q.running() || !q.waiting().empty()); ++i)
        for (auto& t : texts(q.tick())) all.push_back(t);
    EXPECT_EQ(tried, (std::vector<std::optional<std::string>>{std::nullopt, "x", "y", "right"}));
    EXPECT_FALSE(q.password_wait());
    EXPECT_EQ(std::ranges::count(all, std::string("Trying the saved archive passwords...")), 3);
    EXPECT_EQ(all.back(), "Extracted \u20662\u2069 files to \u2066/dl/a\u2069");
    EXPECT_EQ(q.confirmed_passwords(), std::vector<std::string>{"right"});

    std::string saved = "x\ny\nright";
    EXPECT_TRUE(q.keep_passwords(saved));
    EXPECT_EQ(saved, "right\nx\ny");
    EXPECT_FALSE(q.keep_passwords(saved));
}

TEST(ExtractionPasswords, WrongPasswordsEndInTheWindowAndASecondArchiveIsDropped) {
    std::vector<std::optional<std::string>> tried;
    ExtractionQueue q(PasswordRunner{&tried}, inline_start());
    model::Settings settings;
    model::Item a = complete_item(1, "/dl/a.zip");
    model::Item b = complete_item(2, "/dl/b.zip");
    std::vector<model::Item> items{a, b};
    q.queue_extraction(a, items, settings, false);
    q.queue_extraction(b, items, settings, false);
    std::vector<JobLogEntry> all;
    for (int i = 0; i < 6; ++i)
        for (auto& e : q.tick().log) all.push_back(e);
    ASSERT_TRUE(q.password_wait());
    EXPECT_EQ(q.password_wait()->job.archive, "/dl/a.zip");
    EXPECT_FALSE(q.password_wait()->wrong_mark);  // it needed one; none was wrong
    EXPECT_TRUE(std::ranges::count(
        all, JobLogEntry{2, "Couldn't extract \u2068b.zip\u2069: \u2068it needs a password\u2069"}));
    EXPECT_FALSE(q.known("/dl/b.zip"));

    // A password the user typed that is wrong marks the wait.
    q.password_wait().reset();
    ExtractJob retry;
    retry.ids = {1};
    retry.archive = "/dl/a.zip";
    retry.volumes = {retry.archive};
    retry.password = "typed";
    q.requeue_front(retry);
    q.tick();
    q.tick();
    ASSERT_TRUE(q.password_wait());
    EXPECT_TRUE(q.password_wait()->wrong_mark);
    EXPECT_EQ(q.password_wait()->wrong_password, "typed");
}

TEST(ExtractionPasswords, ALineBreakNeverReachesTheSavedPasswords) {
    ExtractionQueue q(
        [](const ExtractJob&, const std::atomic<bool>&) -> ExtractJobResult { return ExtractOutcome{}; },
        inline_start());
    for (std::string pw : {"a\nb", "c\rd", "", "good"}) {
        ExtractJob job;
        job.ids = {1};
        job.archive = "/dl/x.zip";
        job.password = pw;
        job.keep_password = true;
        q.requeue_front(job);
        q.tick();
        q.tick();
    }
    std::string saved = "p\nq\ngood\nr";
    EXPECT_TRUE(q.keep_passwords(saved));
    EXPECT_EQ(saved, "good\np\nq\nr");
}

TEST(ExtractionFailures, MissingSevenZipAsksOnceUnlessTheUserAsked) {
    ExtractionQueue q(
        [](const ExtractJob&, const std::atomic<bool>&) -> ExtractJobResult {
            return std::unexpected(ExtractError::needs_seven_zip());
        },
        inline_start());
    auto job_for = [](const char* path, bool asked) {
        ExtractJob job;
        job.ids = {1};
        job.archive = path;
        job.seven_zip_asked = asked;
        return job;
    };
    q.requeue_front(job_for("/dl/a.7z", false));
    q.tick();
    auto r = q.tick();
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].text,
              "Couldn't extract \u2068a.7z\u2069: \u20687z and RAR archives need 7-Zip, which isn't "
              "installed\u2069");
    EXPECT_EQ(q.needs_seven_zip(), "a.7z");
    q.requeue_front(job_for("/dl/b.rar", false));
    q.tick();
    q.tick();
    EXPECT_EQ(q.needs_seven_zip(), "a.7z");
    q.requeue_front(job_for("/dl/c.rar", true));
    q.tick();
    q.tick();
    EXPECT_EQ(q.needs_seven_zip(), "c.rar");
}

TEST(ExtractionFailures, NoThreadIsAFailureWithTheSystemText) {
    log::Capture capture;
    ExtractionQueue q(
        [](const ExtractJob&, const std::atomic<bool>&) -> ExtractJobResult { return ExtractOutcome{}; },
        refusing_start());
    model::Item item = complete_item(3, "/dl/a.zip");
    q.queue_extraction(item, {item}, {}, false);
    EXPECT_EQ(texts(q.tick()), std::vector<std::string>{"Extracting the archive..."});
    EXPECT_TRUE(q.running_covers(3));
    auto r = q.tick();
    EXPECT_EQ(texts(r),
              std::vector<std::string>{
                  "Couldn't extract \u2068a.zip\u2069: \u2068Resource temporarily unavailable\u2069"});
    EXPECT_FALSE(q.running());
    bool warned = false;
    for (const auto& rec : capture.records())
        warned |= rec.message == "extract: no thread to run it on: Resource temporarily unavailable";
    EXPECT_TRUE(warned);
}

TEST(ExtractionTexts, OutcomeLinesInOrder) {
    ExtractOutcome outcome{.files = 1,
                           .folder = "/dl/f",
                           .skipped = {{"../x", "outside"}},
                           .numbered = 2,
                           .in_place = true,
                           .left_behind = fs::path("/dl/s"),
                           .fate = ArchiveFate::NotTrashed};
    ExtractionQueue q(
        [outcome](const ExtractJob&, const std::atomic<bool>&) -> ExtractJobResult { return outcome; },
        inline_start());
    ExtractJob job;
    job.ids = {9, 10};
    job.archive = "/dl/a.zip";
    q.requeue_front(job);
    q.tick();
    log::Capture capture;
    auto r = q.tick();
    EXPECT_EQ(texts(r), (std::vector<std::string>{
                            "Extracted \u20661\u2069 file to \u2066/dl/f\u2069",
                            "\u20661\u2069 entry was left out (a link, a name leading outside the folder, or "
                            "a file in its way)",
                            "\u20662\u2069 files had the name of a file there already and were numbered",
                            "HatchZip extracted it in place: the archive was removed as its files came out",
                            "The entries left out are still in \u2066/dl/s\u2069",
                            "The archive could not be moved to the Trash: it was kept",
                        }));
    for (const auto& e : r.log) EXPECT_EQ(e.id, 9u);
    ASSERT_FALSE(capture.records().empty());
    EXPECT_EQ(capture.records().back().message, "extract: left out ../x: outside");
}

// The archive goes to the desktop's Trash: the event log calls it what the Options page calls it, in every
// language shipped.
TEST(ExtractionTexts, TheTrashIsNamedAsTheArchivesPageNamesIt) {
    const std::pair<const char*, const char*> words[] = {
        {"en", "Trash"},    {"de", "Papierkorb"},  {"ar", "سلة المهملات"}, {"es", "papelera"},
        {"fr", "orbeille"}, {"ja", "ゴミ箱"},      {"pl", "osz"},          {"pt-br", "ixeira"},
        {"ru", "корзин"},   {"zh-hans", "回收站"},
    };
    for (const auto& [code, word] : words) {
        SCOPED_TRACE(code);
        i18n::apply_language_choice(code);
        const std::vector<std::string> shown = {
            std::string(i18n::translate("Then move the archives to the Trash")),
            std::string(i18n::translate("The archive was moved to the Trash")),
            std::string(i18n::translate("The archive could not be moved to the Trash: it was kept"))};
        i18n::set_active_language(i18n::kEnglishIndex);
        for (const auto& text : shown) EXPECT_NE(text.find(word), std::string::npos) << text;
    }
}

// A program killed while it extracted left the download's log at "Extracting the archive...": the next run
// tells it stopped, once, and leaves the other downloads alone.
TEST(ExtractionAfterARestart, AnExtractionCutShortByTheEndOfTheProgramIsToldAsStopped) {
    ExtractionQueue q([](const ExtractJob&, const std::atomic<bool>&) -> ExtractJobResult { return {}; },
                      inline_start());
    std::vector<model::Item> items = {complete_item(1, "/dl/huge.zip"), complete_item(2, "/dl/done.zip"),
                                      complete_item(3, "/dl/new.zip"), complete_item(4, "/dl/de.zip")};
    model::add_log_entry(items[0], 10, "Extracting the archive...");
    model::add_log_entry(items[1], 10, "Extracting the archive...");
    model::add_log_entry(items[1], 11, "Extracted \u20661\u2069 file to \u2066/dl\u2069");
    // The log's start line was written in English or in German; the text telling it stopped is German now.
    i18n::apply_language_choice("de");
    model::add_log_entry(items[3], 10, std::string(i18n::translate("Extracting the archive...")));
    const std::vector<JobLogEntry> told = q.interrupted_extractions(items);
    const std::string huge = extract_failure_text("huge.zip", extract::ExtractError::cancelled());
    const std::string german = extract_failure_text("de.zip", extract::ExtractError::cancelled());
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_NE(huge.find("es wurde angehalten"), std::string::npos) << huge;
    EXPECT_EQ(told, (std::vector<JobLogEntry>{{1, huge}, {4, german}}));
    EXPECT_TRUE(q.interrupted_extractions(items).empty());  // once per run
}

TEST(ExtractionTexts, ArchiveNamesAndPasswordLines) {
    for (const char* yes : {"a.zip", "A.TAR.GZ", "x.tgz", "b.part1.rar", "c.7z.001", "d.xz"})
        EXPECT_TRUE(has_archive_extension(yes)) << yes;
    for (const char* no : {".zip", "a.txt", "zip", "a.zipx"}) EXPECT_FALSE(has_archive_extension(no)) << no;
    EXPECT_EQ(password_lines("a\r\n\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(password_lines("a\r\nb\n\n  \na\n b"), (std::vector<std::string>{"a", "b", " b"}));
    model::Settings s;
    model::Item item;
    EXPECT_FALSE(wants_auto_extract(item, s));
    s.extract_auto = true;
    EXPECT_TRUE(wants_auto_extract(item, s));
    item.package = model::PackageTag{1, "p", false, false};
    EXPECT_FALSE(wants_auto_extract(item, s));
    item.package->extract = true;
    item.damaged = true;
    EXPECT_FALSE(wants_auto_extract(item, s));
}

}  // namespace
}  // namespace kzo::app
