// The console's add through the launcher into a running headless program: handed over without reading the
// list file, whose settings follow every download in it; read, strictly, only when the console must speak.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "i18n/language_table.hpp"
#include "i18n/negotiation.hpp"
#include "i18n/translate.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/environment.hpp"
#include "testing/headless_process.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

// The names in `folder` opened while it watched.
class OpenWatch {
  public:
    explicit OpenWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    std::set<std::string> opened() {
        alignas(inotify_event) char buf[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                if (event->len > 0) names_.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names_;
    }

  private:
    int fd_;
    int watch_ = -1;
    std::set<std::string> names_;
};

class ConsoleAdd : public testing::ServerFixture {
  protected:
    ConsoleAdd() : ServerFixture("console-add") {}

    // The console's own data folder: the running program's endpoint, and the list files the test gives it.
    fs::path console_data = home.path() / "console-data";

    // `kivodownloadmanager-cli args` on the console's folder.
    platform::ProcessResult console(std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.program = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli";
        spec.args = std::move(args);
        spec.clean_environment = true;
        std::vector<std::string> env = testing::environment_in(home.path());
        // The system's language is English: a German text can only come from the settings.
        testing::add_environment(env, {"KZO_DATA_DIR=" + console_data.string(), "LANG=C.UTF-8",
                                       "LC_ALL=C.UTF-8", "LC_MESSAGES=C.UTF-8", "LANGUAGE="});
        spec.environment = testing::env_changes(env);
        spec.time_limit = std::chrono::seconds(60);
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }

    // A list file in `folder` named `name` whose settings choose `language`; `damaged`: one of its downloads
    // is not well-formed JSON, though the settings after it are.
    static void list_file(const fs::path& folder, const std::string& name, const std::string& language,
                          bool damaged) {
        model::Settings settings = model::default_settings();
        settings.language = language;
        model::Item item;
        item.id = 1;
        item.url = "http://127.0.0.1:9/old.bin";
        item.file_name = "old.bin";
        item.dest = folder / "old.bin";
        item.status = model::DownloadStatus::Stopped;
        const fs::path made = folder / "made";
        ASSERT_TRUE(testing::write_list_in(made, settings, {&item}, 2));
        auto text = platform::read_file(made / "downloads.json");
        ASSERT_TRUE(text);
        if (damaged) {
            const std::string good = "\"file_name\": \"old.bin\"";
            const auto at = text->find(good);
            ASSERT_NE(at, std::string::npos) << *text;
            text->replace(at, good.size(), "\"file_name\": \"old.bin\" 7");
        }
        ASSERT_TRUE(platform::write_text_file(folder / name, *text));
        fs::remove_all(made);
    }
};

TEST_F(ConsoleAdd, AnAddIsHandedToTheRunningProgramWithoutReadingTheListFile) {
    model::Settings on = model::default_settings();
    on.automation_api = true;  // for the test's own look at the list
    ASSERT_TRUE(testing::write_list_in(data, on));
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    fs::create_directories(console_data);
    fs::copy_file(data / "ipc.json", console_data / "ipc.json");
    // The console's list file does not read as a list (its settings would); its backup does, in German.
    ASSERT_NO_FATAL_FAILURE(list_file(console_data, "downloads.json", "fr", true));
    ASSERT_NO_FATAL_FAILURE(list_file(console_data, "downloads.json.bak", "de", false));

    OpenWatch watch(console_data);
    ASSERT_TRUE(watch.watching()) << std::strerror(errno);
    const std::string url = "http://127.0.0.1:9/handed-over.bin";
    auto added = console({"add", "--later", url});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    EXPECT_EQ(added.out, "ok\n");
    EXPECT_EQ(added.err, "");
    // It landed in the running program's list, and the console opened its endpoint only.
    auto landed = row(url);
    ASSERT_TRUE(landed) << log_text();
    EXPECT_EQ(landed->status, "Queued");
    EXPECT_EQ(watch.opened(), std::set<std::string>{"ipc.json"});

    // With the program gone the console speaks: it reads the settings as before, refusing the damaged file
    // and taking its backup's language.
    server->stop();
    auto refused = console({"add", "--later", "http://127.0.0.1:9/nobody.bin"});
    EXPECT_EQ(refused.exit_code, 1);
    const auto german = i18n::match_language_tag(i18n::language_table(), "de");
    ASSERT_TRUE(german);
    std::string text(i18n::translate_in(*german, "Kivo Download Manager isn't running ({reason})"));
    text = text.substr(0, text.find('('));
    ASSERT_NE(text, "Kivo Download Manager isn't running ");
    EXPECT_NE(refused.err.find(text), std::string::npos) << refused.err;
    const std::set<std::string> opened = watch.opened();
    EXPECT_TRUE(opened.contains("downloads.json"));
    EXPECT_TRUE(opened.contains("downloads.json.bak"));
}

}  // namespace
}  // namespace kzo::cli
