// Every file the program writes in its data folder, its cache and its torrents folder, written by the
// component's own writer while a symbolic link, a named pipe or a folder stands at its name.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/torrents/lists/blocklist.hpp"
#include "app/core/torrents/ownership/ledger.hpp"
#include "cli/default_browser.hpp"
#include "crash/logging.hpp"
#include "ipc/instance_lock.hpp"
#include "ipc/server.hpp"
#include "model/list_file.hpp"
#include "model/list_journal.hpp"
#include "model/rss_store.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"
#include "remote/certificate.hpp"
#include "remote/devices.hpp"
#include "testing/odd_names.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"
#include "torrent/listening.hpp"

namespace kzo::console {
namespace {

namespace fs = std::filesystem;

// One write: "ok", or "failed" with why (the writer's error or what it logged).
using Writer = std::function<std::string(const fs::path& root)>;

// Folds a writer's answer into the text form Writer promises. `why` is read only on failure, so
// callers can pass a fixed reason every time: outcome(true, "not locked") gives "ok",
// outcome(false, "not locked") gives "failed: not locked".
std::string outcome(bool written, const std::string& why) {
    return written ? "ok" : "failed: " + why;
}

// The log's records of a writer that answers nothing: "ok" while it logged no warning.
std::string logged_outcome(const log::Capture& capture) {
    // The comparison takes Warn and every level ordered before it. A record saying "not kept"
    // counts as a failure at any level, and the first record that matches supplies the reason.
    for (const auto& record : capture.records())
        if (record.level <= log::Level::Warn || record.message.find("not kept") != std::string::npos)
            return "failed: " + record.message;
    return "ok";
}

// A failed read and an empty list both come back as an empty string, so a caller cannot tell them
// apart.
std::string list_bytes(const fs::path& root) {
    auto bytes = platform::read_file(root / "data" / "downloads.json");
    return bytes ? *bytes : std::string();
}

// An aggregate: `before` has a default, so a row may be written with its name and writer alone. An
// empty `before` tests false in the loop that runs the rows.
struct Row {
    // Must be the very path the writer builds for itself. The link, pipe or folder is put at this
    // name, so with a mismatch the writer would never meet it and the row would prove nothing.
    std::string name;  // under the root: data/..., cache/...
    Writer write;
    // Made before the thing at the name is put there (a list for its backups to copy).
    std::function<void(const fs::path& root)> before = {};
};

// The list, its backups and journal, the endpoint, the lock and the log.
std::vector<Row> core_rows() {
    // The rows outlive this function, so their lambdas take this helper by copy through [=]; a
    // capture by reference would dangle once the vector is returned.
    const auto data = [](const fs::path& root) { return root / "data"; };
    return {
        {"data/ipc.json",
         [=](const fs::path& root) {
             auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
             // The answer is built while the listener and both channel ends are still alive; they
             // go when the lambda returns, so no listener is carried from one run to the next.
             auto listener = ipc::IpcListener::start(std::move(tx), nullptr, {data(root) / "ipc.json"});
             return outcome(listener.has_value(), listener ? "" : listener.error().text);
         }},
        {"data/downloads.json",
         [=](const fs::path& root) {
             auto saved =
                 model::rotate_list_backups(data(root) / "downloads.json", "{}", platform::default_clock());
             return outcome(saved.has_value(), saved ? "" : saved.error().text);
         }},
        {"data/downloads.json.bak",
         [=](const fs::path& root) {
             // Set up before the call, so that what the call logs is held. A returned success is
             // not enough for this row: the log is searched as well.
             log::Capture capture;
             auto saved = model::rotate_list_backups(data(root) / "downloads.json", list_bytes(root),
                                                     platform::default_clock());
             return saved ? logged_outcome(capture) : outcome(false, saved.error().text);
         },
         [](const fs::path& root) {
             // ASSERT_TRUE needs a function returning void and leaves only this lambda when it
             // fails; the test body still goes on to the write.
             ASSERT_TRUE(testing::write_list_in(root / "data", model::default_settings()));
             // Private, as the program's own saves make it: the first backup is a second name of it.
             fs::permissions(root / "data" / "downloads.json",
                             fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"data/downloads.journal",
         [=](const fs::path& root) {
             // Opening is the whole write under test; no record is added. The path is derived from
             // the list's, so the row's name has to follow what journal_path gives.
             auto journal = model::ListJournal::open(model::journal_path(data(root) / "downloads.json"),
                                                     platform::default_clock());
             return outcome(journal.has_value(), journal ? "" : journal.error().text);
         }},
        {"data/instance.lock",
         [=](const fs::path& root) {
             auto lock = ipc::lock_folder(data(root));
             return outcome(lock.has_value(), "not locked");
         }},
        {"data/logs/kzo.log",
         [=](const fs::path& root) {
             auto logs = crash::LogService::start(data(root), "kzo");
             if (!logs) return outcome(false, "no log");
             auto written = logs->capture_log_write("a line\n");
             // The line is handed over first and flushed after, with up to ten seconds to finish,
             // before the row answers. The outcome comes from the handing over; the flush adds
             // nothing to it.
             logs->flush_logs(std::chrono::seconds(10));
             return outcome(written.has_value(), written ? "" : written.error().text);
         }},
    };
}

// The services' files: the remote's, the helpers' record, the torrents folder's, the cache's.
std::vector<Row> service_rows() {
    const auto data = [](const fs::path& root) { return root / "data"; };
    return {
        {"data/remote/cert.json",
         [=](const fs::path& root) {
             auto made = remote::load_or_make_certificate(data(root) / "remote", {"localhost"});
             return outcome(made.has_value(), "no certificate");
         }},
        {"data/remote/key.der",
         [=](const fs::path& root) {
             // The same call as for cert.json: one call is tried twice, with the obstacle at a
             // different name of the pair each time.
             auto made = remote::load_or_make_certificate(data(root) / "remote", {"localhost"});
             return outcome(made.has_value(), "no certificate");
         }},
        {"data/remote/devices.json",
         [=](const fs::path& root) {
             log::Capture capture;
             remote::PairedDevices store;
             store.path = data(root) / "remote" / "devices.json";
             // A fixed time, so the save does not depend on the machine's clock.
             store.unix_now = [] { return std::int64_t{1700000000}; };
             // No result is taken from this call, so the captured log alone decides the outcome.
             remote::save_devices(store);
             return logged_outcome(capture);
         }},
        {"data/rss.json",
         [=](const fs::path& root) {
             auto saved = model::write_rss_file(data(root) / "rss.json", "{}");
             return outcome(saved.has_value(), saved ? "" : saved.error().text);
         }},
        {"data/tools/programs.json",
         [=](const fs::path& root) {
             auto saved = tools::write_programs(data(root) / "tools", {});
             return outcome(saved.has_value(), "not written");
         }},
        {"data/torrents/listen-port",
         [=](const fs::path& root) {
             log::Capture capture;
             torrent::write_listen_port(data(root) / "torrents", 51413);
             return logged_outcome(capture);
         }},
        {"data/torrents/blocklist.source",
         [=](const fs::path& root) {
             log::Capture capture;
             const bool kept =
                 app::keep_blocklist(data(root) / "torrents", app::parse_blocklist("a:1.2.3.4-1.2.3.5"),
                                     "http://127.0.0.1/list.p2p");
             return kept ? logged_outcome(capture) : outcome(false, "not kept");
         }},
        {"data/torrents/blocklist.p2p",
         [=](const fs::path& root) {
             // The same call as in the blocklist.source row, with the obstacle at the list itself.
             // Here the returned bool decides alone, while that row also searches the log.
             const bool kept =
                 app::keep_blocklist(data(root) / "torrents", app::parse_blocklist("a:1.2.3.4-1.2.3.5"),
                                     "http://127.0.0.1/list.p2p");
             return outcome(kept, "not kept");
         }},
        {"data/torrents/ownership/" + std::string(64, 'a') + ".json",
         [=](const fs::path& root) {
             app::Ledger ledger;
             // The token names the file: 64 times 'a' plus ".json" is the name this row gives, so
             // both must change together.
             ledger.token = std::string(64, 'a');
             auto written = app::write_ownership(ledger, data(root) / "torrents");
             return outcome(written.has_value(), "not written");
         }},
        {"cache/kivodownloadmanager/default-browser",
         [](const fs::path& root) {
             log::Capture capture;
             // Stands in for the question to the desktop, so the row does not depend on which
             // browser the machine has set.
             const cli::HandlerQuery query = [](const std::vector<std::string>&) {
                 return std::optional<std::string>("firefox.desktop");
             };
             (void)cli::kept_https_handler(query, root / "cache" / "kivodownloadmanager" / "default-browser",
                                           "stamp", std::chrono::system_clock::now());
             return logged_outcome(capture);
         }},
    };
}

// Runs each row against each odd name. The pairs share no files, so a failure in one leaves the
// others unaffected.
TEST(OwnFiles, NoFileIsWrittenThroughALinkIntoAPipeOrOverAFolder) {
    std::vector<Row> rows = core_rows();
    for (Row& row : service_rows()) rows.push_back(std::move(row));
    for (const Row& row : rows) {
        for (testing::OddName odd : testing::kOddNames) {
            // Adds the row and the kind of obstacle to a failure's message, which would otherwise
            // not tell which pair of the loops failed.
            SCOPED_TRACE(row.name + " with " + testing::odd_name_label(odd));
            // Made inside the inner loop: each pair starts from an empty root, without the
            // obstacle or the files of the previous one.
            testing::TempDir dir;
            if (row.before) row.before(dir.path());
            // The write is passed as a callable, not run here, because the obstacle has to be in
            // place first. `before` has already run by then, so the backup row has a list to copy.
            testing::expect_safe_write_over(odd, dir.path(), dir.path() / row.name,
                                            [&] { return row.write(dir.path()); });
        }
    }
}

}  // namespace
}  // namespace kzo::console
