// Download File Info's own questions end to end over a real core and a loopback nginx: a server whose
// certificate no authority vouches for raises Security Alert from the window's look-up (Continue once lets
// this download through and the next link asks again; Always stores the certificate; Cancel leaves the
// failure shown); a typed Save As in a missing folder asks "Create folder" and Yes makes it off the window
// thread before the file lands there; with the start at once on, a path typed into Save As is written only
// once Start Download takes it; a typed Save As on an existing file asks "File already exists", and
// overwrite replaces the old file while a numbered name keeps it; a file the chooser was told to replace is
// replaced, also by a download the window had started at once under another name.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/dialogs/download/tests/file_info_program.hpp"
#include "app/window/dialogs/tests/core_passes.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_certificates.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::kOpenssl;
using testing::tls_nginx;

struct Program : testing::FileInfoProgram {
    Program() : FileInfoProgram(true) {}
    // Types `path` into Save As (it holds the focus from the window's first pass).
    void type_save_as(const fs::path& path) {
        h.focus_window(dialog_window_id("file-info"), true);
        h.run_until_idle(frame());
        h.key(Key::A, {.ctrl = true}).type(path.string());
        h.run_until_idle(frame());
    }
    bool probed() {
        const FileInfoState* s = file_info_state(h.ctx(), 1);
        return s != nullptr && (s->probe == ProbeState::Sized || s->probe == ProbeState::Unsized);
    }
};

TEST(FileInfoDownload, ARefusedCertificateAsksFromTheWindowAndItsAnswerHolds) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING(kOpenssl, "openssl");
    kzo::testing::TempDir certs{"tls-info"}, files{"tls-info-files"};
    ASSERT_TRUE(kzo::testing::make_test_certificates(certs.path(), "IP:127.0.0.1"));
    const std::string bytes = kzo::testing::random_bytes(200 * 1024 + 3, 8);
    ASSERT_TRUE(platform::write_text_file(files.path() / "a.bin", bytes));
    ASSERT_TRUE(platform::write_text_file(files.path() / "b.bin", bytes));
    const std::uint16_t port = kzo::testing::free_loopback_port();
    auto nginx = tls_nginx(certs.path(), files.path(), port);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/";

    struct Case {
        const char* button;
        bool allowed;
        bool stored;
    } cases[] = {
        {"Continue once", true, false}, {"Always for this site", true, true}, {"Cancel", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Program p;
        p.hand_in(base + "a.bin");
        ASSERT_TRUE(p.run_until([&] { return p.open("cert-warning"); }))
            << p.h.access_dump(dialog_window_id("file-info"));
        const std::string alert = p.h.access_dump(dialog_window_id("cert-warning"));
        EXPECT_NE(alert.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << alert;
        p.click("cert-warning", std::string("button:") + c.button);
        EXPECT_FALSE(p.open("cert-warning"));
        if (!c.allowed) {
            ASSERT_TRUE(p.run_until([&] {
                return p.h.access_dump(dialog_window_id("file-info")).find("Size: Error") !=
                       std::string::npos;
            }));
            EXPECT_TRUE(p.core.items().empty());
            EXPECT_TRUE(p.open("file-info")) << "the window stays with its failure";
            continue;
        }
        ASSERT_TRUE(p.run_until([&] { return p.probed(); })) << "looked up again with the allowance";
        p.click("file-info", "button:Start Download");
        const model::Item* item = p.finished();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
        const auto got = platform::read_file(item->dest);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == bytes);
        ASSERT_EQ(p.core.settings()->allowed_certs.size(), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(p.core.settings()->allowed_certs[0].host, "127.0.0.1");
            EXPECT_EQ(p.core.settings()->allowed_certs[0].port, port);
        }
        // The next link of the site: asked again after Continue once, let through after Always.
        p.hand_in(base + "b.bin");
        if (c.stored) {
            ASSERT_TRUE(p.run_until([&] { return p.probed(); }));
            EXPECT_FALSE(p.open("cert-warning"));
        } else {
            EXPECT_TRUE(p.run_until([&] { return p.open("cert-warning"); })) << "asked again";
        }
    }
}

TEST(FileInfoDownload, AMissingFolderIsMadeOnYesAndTheFileLandsInIt) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(150 * 1024 + 1, 3);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));
    Program p;
    p.hand_in(nginx->url("/pack.zip"));
    ASSERT_TRUE(p.run_until([&] { return p.probed(); }));
    const fs::path target = p.downloads() / "new" / "deeper" / "pack.zip";
    p.type_save_as(target);
    p.click("file-info", "button:Start Download");
    ASSERT_TRUE(p.run_until([&] { return p.open("create-folder"); }));
    EXPECT_FALSE(fs::exists(target.parent_path())) << "nothing made before Yes";
    p.click("create-folder", "button:Yes");
    const model::Item* item = p.finished();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
    EXPECT_EQ(item->dest, target);
    const auto got = platform::read_file(target);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == bytes);
    EXPECT_FALSE(p.open("create-folder"));
}

// The browser named the file and told where it got it: the window works with that address (the link
// itself answers 404 here), and the download it adds fetches the file from there.
TEST(FileInfoDownload, ANamedLinkIsDownloadedFromItsFinalAddress) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(64 * 1024 + 5, 4);
    fs::create_directories(nginx->root() / "files");
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "files" / "pack.zip", bytes));
    Program p;
    ipc::IpcRequest link;
    link.url = nginx->url("/get?id=7");
    link.name = "pack.zip";
    link.final_url = nginx->url("/files/pack.zip");
    link.client = std::string(ipc::kBrowserClient);
    p.core.take_links(link);
    ASSERT_TRUE(p.run_until([&] { return p.open("file-info"); }));
    const FileInfoState* s = file_info_state(p.h.ctx(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->address, *link.final_url);
    EXPECT_EQ(s->address_text, *link.final_url);
    ASSERT_TRUE(p.run_until([&] { return save_as_path(*s).filename() == "pack.zip"; })) << s->save_as;
    const fs::path dest = save_as_path(*s);
    p.click("file-info", "button:Start Download");
    const model::Item* item = p.finished();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
    EXPECT_EQ(item->url, *link.final_url);
    EXPECT_EQ(item->dest, dest);
    const auto got = platform::read_file(dest);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == bytes);
}

// The name the browser proposed is the one Save As shows and the one the file gets, whether the download
// began while the window was open or only on Start Download.
TEST(FileInfoDownload, TheBrowsersNameIsTheSavedFilesName) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(32 * 1024 + 9, 8);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "get.bin", bytes));
    for (const bool at_once : {false, true}) {
        SCOPED_TRACE(at_once ? "started at once" : "started on Start Download");
        Program p;
        p.core.change_settings([&](model::Settings& s) { s.start_immediately = at_once; });
        ipc::IpcRequest link;
        link.url = nginx->url("/get.bin");
        link.name = "My Report.pdf";
        link.client = std::string(ipc::kBrowserClient);
        p.core.take_links(link);
        ASSERT_TRUE(p.run_until([&] { return p.open("file-info"); }));
        const FileInfoState* s = file_info_state(p.h.ctx(), 1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(save_as_path(*s), p.downloads() / "My Report.pdf");
        if (at_once) {
            ASSERT_TRUE(p.run_until([&] { return p.core.items().size() == 1; }));
        }
        p.click("file-info", "button:Start Download");
        const model::Item* item = p.finished();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
        EXPECT_EQ(item->dest, p.downloads() / "My Report.pdf");
        EXPECT_TRUE(platform::read_file(p.downloads() / "My Report.pdf").value_or("") == bytes);
        EXPECT_FALSE(fs::exists(p.downloads() / "get.bin"));
    }
}

// Browse gave a file that is there, which the chooser asked about and the user agreed to replace: Start
// Download overwrites it instead of numbering the new one. So it does when the download began while the
// window was open, under the free name the window showed for the link's own name, and when the file
// chosen is the one that name was taken by.
TEST(FileInfoDownload, AFileTheChooserWasToldToReplaceIsOverwritten) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(32 * 1024 + 3, 5);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));
    // The chooser stands in for the desktop's; it answers with the path the test writes into `answer`.
    kzo::testing::TempDir dir;
    const fs::path script = dir.path() / "chooser.sh", answer = dir.path() / "answer";
    std::ofstream(script) << "#!/bin/sh\ncat '" << answer.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    const kzo::testing::ScopedVariable chooser{"KZO_TEST_FILE_CHOOSER", script.string()};
    struct Case {
        const char* what;
        bool at_once;
        const char* chosen;
    };
    const Case cases[] = {
        {"another file, started on Start Download", false, "old.zip"},
        {"the link's own name, started on Start Download", false, "pack.zip"},
        {"another file, started at once", true, "old.zip"},
        {"the link's own name, started at once", true, "pack.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.core.change_settings([&](model::Settings& s) { s.start_immediately = c.at_once; });
        const fs::path old = p.downloads() / c.chosen;
        ASSERT_TRUE(platform::write_text_file(old, "old"));
        std::ofstream(answer) << old.string() << "\n";
        p.hand_in(nginx->url("/pack.zip"));
        ASSERT_TRUE(p.run_until([&] { return p.probed(); }));
        if (c.at_once) {
            ASSERT_TRUE(p.run_until([&] { return p.core.items().size() == 1; }));
        }
        p.click("file-info", "button:Browse");
        const FileInfoState* s = file_info_state(p.h.ctx(), 1);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(p.run_until([&] { return save_as_path(*s) == old; })) << s->save_as;
        p.click("file-info", "button:Start Download");
        // A download started at once may have ended already: the window's answer is what counts.
        ASSERT_TRUE(p.run_until([&] { return !p.open("file-info"); }));
        const model::Item* item = p.finished();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
        EXPECT_EQ(item->dest, old);
        const auto got = platform::read_file(old);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == bytes) << "the old file was replaced";
        const fs::path numbered = old.parent_path() / (old.stem().string() + " (1).zip");
        EXPECT_FALSE(fs::exists(numbered)) << numbered;
        EXPECT_FALSE(fs::exists(p.downloads() / "pack (1).zip"));
    }
}

TEST(FileInfoDownload, ATypedSaveAsOnAnExistingFileIsOverwrittenOrNumbered) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(120 * 1024 + 9, 4);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));
    for (bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "numbered");
        Program p;
        const fs::path old = p.downloads() / "old.zip";
        ASSERT_TRUE(platform::write_text_file(old, "the old file"));
        p.hand_in(nginx->url("/pack.zip"));
        ASSERT_TRUE(p.run_until([&] { return p.probed(); }));
        p.type_save_as(old);
        p.click("file-info", "button:Start Download");
        ASSERT_TRUE(p.run_until([&] { return p.open("duplicate-file"); }));
        if (overwrite)
            p.click("duplicate-file", "radio-button:Add the duplicate and overwrite the existing file");
        p.click("duplicate-file", "button:OK");
        const model::Item* item = p.finished();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
        const auto landed = platform::read_file(item->dest);
        ASSERT_TRUE(landed);
        EXPECT_TRUE(*landed == bytes);
        const auto kept = platform::read_file(old);
        ASSERT_TRUE(kept);
        if (overwrite) {
            EXPECT_EQ(item->dest, old);
        } else {
            EXPECT_NE(item->dest, old);
            EXPECT_EQ(item->dest.parent_path(), old.parent_path());
            EXPECT_EQ(*kept, "the old file") << "a numbered name keeps the old file";
        }
    }
}

// The services' half of the debrid look-up: account 1 serves the loopback address, nothing else.
std::optional<app::DebridAccountFound> loopback_account(const model::Settings& settings,
                                                        const net::Url& address) {
    if (!settings.debrid_on || address.host() != "127.0.0.1") return std::nullopt;
    return app::DebridAccountFound{1, "Real-Debrid"};
}

std::string service_row(const std::string& dump) {
    const std::size_t at = dump.find("check-box \"Download through");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
}

// The core names the account the services match from its settings (the user name in brackets); an address
// no account serves has no row; a change of the settings reaches an open window.
TEST(FileInfoDownload, TheDebridRowNamesTheSettingsAccountThatServesTheAddress) {
    const std::string port = std::to_string(kzo::testing::free_loopback_port());  // nothing listens
    Program p;
    p.core.fake_debrid().on.debrid_account_for = loopback_account;
    model::DebridAccount account;
    account.id = 1;
    account.user = "work";
    p.core.change_settings([&](model::Settings& s) {
        s.debrid_on = true;
        s.debrid_accounts = {account};
    });
    p.hand_in("http://127.0.0.1:" + port + "/served.zip");
    p.hand_in("http://localhost:" + port + "/other.zip");
    ASSERT_TRUE(p.run_until([&] { return p.open("file-info") && p.open("file-info-2"); }));
    p.h.run_until_idle(p.frame());
    const std::string served = service_row(p.h.access_dump(dialog_window_id("file-info")));
    EXPECT_NE(served.find("Download through"), std::string::npos);
    EXPECT_NE(served.find("Real-Debrid (\u2066work\u2069)"), std::string::npos) << served;
    EXPECT_NE(served.find("\" checked"), std::string::npos) << served;
    EXPECT_EQ(service_row(p.h.access_dump(dialog_window_id("file-info-2"))), "")
        << p.h.access_dump(dialog_window_id("file-info-2"));
    // The account loses its user name, then debrid is switched off: the open window follows.
    p.core.change_settings([](model::Settings& s) { s.debrid_accounts[0].user.clear(); });
    p.h.run(p.frame(), 2);
    const std::string plain = service_row(p.h.access_dump(dialog_window_id("file-info")));
    EXPECT_NE(plain.find("Real-Debrid"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("("), std::string::npos) << plain;
    p.core.change_settings([](model::Settings& s) { s.debrid_on = false; });
    p.h.run(p.frame(), 2);
    EXPECT_EQ(service_row(p.h.access_dump(dialog_window_id("file-info"))), "");
}

// "+" opens the core's category editor; the category it saves is in the settings and chosen in the window,
// Save As in its folder, and the download lands there.
TEST(FileInfoDownload, PlusMakesACategoryThatTheWindowChooses) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(40 * 1024 + 5, 6);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "book.epub", bytes));
    Program p;
    p.hand_in(nginx->url("/book.epub"));
    ASSERT_TRUE(p.run_until([&] { return p.probed(); }));
    p.click("file-info", "button:Add category");
    ASSERT_TRUE(p.run_until([&] { return p.open(kCategoryEditId); }));
    p.h.focus_window(dialog_window_id(kCategoryEditId), true);
    p.h.run_until_idle(p.frame());
    p.h.type("Books");
    p.click(kCategoryEditId, "button:OK");
    ASSERT_TRUE(p.run_until([&] { return !p.open(kCategoryEditId); }));
    const auto settings = p.core.settings();
    const auto& customs = settings->custom_categories;
    ASSERT_FALSE(customs.empty());
    EXPECT_EQ(customs.back().name, "Books");
    const FileInfoState* s = file_info_state(p.h.ctx(), 1);
    ASSERT_NE(s, nullptr);
    const model::CategoryKind books = model::CategoryKind::custom(customs.back().id);
    EXPECT_EQ(s->category, books);
    const fs::path folder = p.door->main_window().category_folder(books);
    EXPECT_NE(folder, p.door->main_window().category_folder({})) << "Books has a folder of its own";
    EXPECT_NE(p.h.access_dump(dialog_window_id("file-info")).find("combo-box \"Books\""), std::string::npos)
        << p.h.access_dump(dialog_window_id("file-info"));
    ASSERT_TRUE(p.run_until([&] { return save_as_path(*s) == folder / "book.epub"; })) << s->save_as;
    p.click("file-info", "button:Start Download");
    const model::Item* item = p.finished();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
    EXPECT_EQ(item->dest, folder / "book.epub");
    EXPECT_EQ(item->category, books);
}

// The files under `folder`, relative to it, folders left out.
std::set<std::string> files_under(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) out.insert(fs::relative(entry.path(), folder).string());
    return out;
}

// With the start at once on, a path typed into Save As takes effect on Start Download only: nothing is
// written at what the box held halfway through the typing, and the file lands where Start Download puts it.
TEST(FileInfoDownload, ATypedSaveAsIsWrittenOnlyWhereStartDownloadPutsIt) {
    auto http = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(http) << http.error();
    kzo::testing::TestReply reply;
    reply.body = kzo::testing::random_bytes(147 * 1024 + 5, 12);
    reply.ranges = true;
    reply.head_delay = 1500ms;  // the look-up answers once the typing has begun
    (*http)->route("/archive.zip", reply);
    kzo::testing::TempDir dir{"typed-save-as"};
    fs::create_directories(dir.path() / "x" / "dl");
    Program p;
    p.core.change_settings([](model::Settings& s) { s.start_immediately = true; });
    p.hand_in((*http)->url("/archive.zip"));
    ASSERT_TRUE(p.run_until([&] { return p.open("file-info"); }));
    p.h.focus_window(dialog_window_id("file-info"), true);
    p.h.key(Key::A, {.ctrl = true}).type(dir.path().string() + "/");
    p.h.run_until_idle(p.frame());
    ASSERT_FALSE(p.probed()) << "the typing began before the look-up answered";
    ASSERT_TRUE(p.run_until([&] { return p.probed(); }));
    // The rest comes key by key, the core's tick between the passes as in the window's loop.
    for (const char c : std::string_view("x/dl/archive.zip")) {
        p.h.type(std::string(1, c));
        for (int pass = 0; pass < 3; ++pass) {
            p.core.run_tick();
            p.h.run(p.frame());
        }
    }
    // A download begun meanwhile has ended before the disk is looked at.
    ASSERT_TRUE(p.run_until([&] {
        return std::ranges::none_of(p.core.items(),
                                    [&](const model::Item& i) { return p.core.has_task(i.id); });
    }));
    EXPECT_EQ(files_under(dir.path()), std::set<std::string>{}) << "written before Start Download";
    EXPECT_EQ(files_under(p.downloads()), std::set<std::string>{});

    p.click("file-info", "button:Start Download");
    const model::Item* item = p.finished();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
    const fs::path target = dir.path() / "x" / "dl" / "archive.zip";
    EXPECT_EQ(item->dest, target);
    EXPECT_TRUE(platform::read_file(target).value_or("") == reply.body);
    EXPECT_EQ(files_under(dir.path()), std::set<std::string>{"x/dl/archive.zip"});
    EXPECT_EQ(files_under(p.downloads()), std::set<std::string>{});
}

}  // namespace
}  // namespace kzo::window
