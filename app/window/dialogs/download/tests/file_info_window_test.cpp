// The Download File Info windows pass by pass over the fake door: a window per link the core keeps open,
// numbered from the second on; the probe's answer fills in the size and the name (unless the user chose
// one), its failure shows "Error" and its text; Start Download and Download Later hand the download to the
// door once the Save As folder exists, a missing one is offered to be made ("Create folder"), a typed one on
// an existing file asks "File already exists"; Cancel, Escape and the close box close without adding, asking
// first whether waiting links go too; a refused certificate asks Security Alert and probes again with its
// allowance; a Save As that names no file keeps the accept buttons off; a new address drops what belonged to
// the old one; the file icon follows the Save As type; a category chosen with Plus; the Save As history.

#include "app/window/dialogs/download/file_info_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "app/core/view/categories/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/queue_pick_window.hpp"
#include "app/window/dialogs/download/tests/file_info_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/failure/records.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using namespace file_info_testing;
using namespace dialog_names;

TEST(FileInfoWindow, EachOpenLinkHasItsNumberedWindowAndItsProbe) {
    FileInfoFixture f;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/pack.zip");
    f.open(h, 2, "https://files.example.org/notes.txt");
    ASSERT_TRUE(f.shown(h, 1));
    ASSERT_TRUE(f.shown(h, 2));
    EXPECT_TRUE(holds(f.dump(h, 1), "window \"Download File Info\"")) << f.dump(h, 1);
    EXPECT_TRUE(holds(f.dump(h, 2), "window \"Download File Info (2)\"")) << f.dump(h, 2);
    ASSERT_EQ(f.door.probes.size(), 2u);
    EXPECT_EQ(f.door.probes[0].address, "https://files.example.org/pack.zip");
    const std::string dump = f.dump(h, 1);
    EXPECT_EQ(line_of(dump, "text-input \"URL\""),
              "text-input \"URL\" value=\"https://files.example.org/pack.zip\"");
    EXPECT_TRUE(holds(dump, "value=\"/downloads/Compressed/pack.zip\" focused")) << dump;
    EXPECT_TRUE(holds(dump, "Size: ...")) << dump;
    // The core no longer lists window 1: it closes.
    f.door.info_links.erase(f.door.info_links.begin());
    h.run(f.frame(), 2);
    EXPECT_FALSE(f.shown(h, 1));
    EXPECT_TRUE(f.shown(h, 2));
}

TEST(FileInfoWindow, TheProbesAnswerFillsInSizeAndNameOrItsFailure) {
    FileInfoFixture f;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/get?id=4");
    f.open(h, 2, "https://files.example.org/other.bin");
    f.answer(0, 3 * 1024 * 1024, "archive.zip");
    f.fail(1, app::PlainText{"the server refused the connection"});
    h.run(f.frame(), 2);
    std::string dump = f.dump(h, 1);
    EXPECT_TRUE(holds(dump, "Size: 3.00  MB")) << dump;
    EXPECT_TRUE(holds(dump, "value=\"/downloads/Compressed/archive.zip\""))
        << "the server's name, its category";
    EXPECT_TRUE(holds(dump, "\"Compressed\"")) << dump;
    dump = f.dump(h, 2);
    EXPECT_TRUE(holds(dump, "Size: Error")) << dump;
    EXPECT_TRUE(holds(dump, "the server refused the connection")) << dump;
}

// The probe keeps its failure, not a text: the window says it in the language it speaks when it draws.
TEST(FileInfoWindow, AProbesFailureIsSaidInTheLanguageTheWindowSpeaksNow) {
    FileInfoFixture f;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/other.bin");
    f.fail(0, engine::DownloadFailure(engine::fail::FileChanged{}));
    h.run(f.frame(), 2);
    EXPECT_TRUE(holds(f.dump(h), "Server: the file changed on the server")) << f.dump(h);
    {
        LanguageScope german("de");
        h.run(f.frame(), 2);
        const std::string dump = f.dump(h);
        EXPECT_TRUE(holds(dump, "die Datei hat sich auf dem Server geändert")) << dump;
        EXPECT_FALSE(holds(dump, "the file changed on the server")) << dump;
    }
    h.run(f.frame(), 2);
    EXPECT_TRUE(holds(f.dump(h), "Server: the file changed on the server")) << f.dump(h);
}

// A save folder check that could not start keeps the system's failure: the server row words it as it draws,
// inside the sentence of a job that could not start, in the language of that moment.
TEST(FileInfoWindow, AFolderCheckWithoutAThreadIsSaidInTheLanguageTheWindowSpeaksNow) {
    FileInfoFixture f;
    Harness h({.gpu = false});
    const app::WaitingLink& link = f.door.open_info(1, "https://files.example.org/other.bin");
    FileInfoState s = new_file_info_state(f.door, link, "/home/al");
    const std::error_code eagain = std::make_error_code(std::errc::resource_unavailable_try_again);
    s.folder_error = app::folder_check_failure(platform::ThreadStartFailure{eagain});
    const auto draw = [&](Ui& ui) { (void)file_info_dialog(ui, f.door, s, 0, 0, 560); };
    h.run(draw, 2);
    EXPECT_TRUE(holds(h.access_dump(), "Server: The job couldn't start: " + eagain.message()))
        << h.access_dump();
    {
        LanguageScope german("de");
        h.run(draw, 2);
        const std::string dump = h.access_dump();
        EXPECT_TRUE(holds(dump, "Der Auftrag konnte nicht starten: " + eagain.message())) << dump;
        EXPECT_FALSE(holds(dump, "The job couldn't start")) << dump;
    }
    h.run(draw, 2);
    EXPECT_TRUE(holds(h.access_dump(), "Server: The job couldn't start: " + eagain.message()))
        << h.access_dump();
}

TEST(FileInfoWindow, ALateAnswerLeavesANameTheUserTyped) {
    FileInfoFixture f;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/get?id=4");
    h.key(Key::A, {.ctrl = true}).type("/downloads/mine.txt");
    h.run_until_idle(f.frame());
    f.answer(0, 10, "archive.zip");
    h.run(f.frame(), 2);
    const std::string dump = f.dump(h);
    EXPECT_TRUE(holds(dump, "value=\"/downloads/mine.txt\"")) << dump;
    EXPECT_FALSE(holds(dump, "\"Compressed\"")) << dump;
}

TEST(FileInfoWindow, StartAndLaterHandTheDownloadToTheDoorOnceTheFolderExists) {
    for (bool later : {false, true}) {
        SCOPED_TRACE(later ? "Download Later" : "Start Download");
        kzo::testing::TempDir dir;
        FileInfoFixture f;
        f.door.download_folder = dir.path();
        f.door.categories.clear();
        Harness h({.gpu = false});
        ipc::IpcRequest request;
        request.referer = "https://files.example.org/";
        f.open(h, 1, "https://files.example.org/pack.zip", request);
        h.click_node(later ? "button:Download Later" : "button:Start Download");
        (void)f.run_until(h, [&] { return !f.door.decisions.empty(); });
        ASSERT_EQ(f.door.decisions.size(), 1u);
        const app::FileInfoDecision& d = f.door.decisions.front();
        EXPECT_EQ(d.number, 1u);
        EXPECT_EQ(d.start_now, !later);
        EXPECT_EQ(d.address, "https://files.example.org/pack.zip");
        EXPECT_EQ(d.save_as, dir.path() / "pack.zip");
        EXPECT_TRUE(d.probe) << "its answer goes with the download";
        EXPECT_EQ(f.door.selection().selected, std::vector<std::uint64_t>{101}) << "the new download alone";
        h.run_until_idle(f.frame());
        EXPECT_FALSE(f.shown(h));
    }
}

// Yes has the door make the folder (its worker is played here: it makes the folder and answers), and the
// download goes on; No leaves the window open with nothing added.
TEST(FileInfoWindow, AMissingFolderIsOfferedToBeMade) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        kzo::testing::TempDir dir;
        FileInfoFixture f;
        const fs::path folder = dir.path() / "new" / "place";
        f.door.download_folder = folder;
        f.door.categories.clear();
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        h.click_node("button:Start Download");
        const ViewportId asked = dialog_window_id("create-folder");
        (void)f.run_until(h, [&] { return std::ranges::count(h.open_windows(), asked) > 0; });
        ASSERT_TRUE(std::ranges::count(h.open_windows(), asked)) << "Create folder is asked";
        EXPECT_TRUE(holds(h.access_dump(asked), folder.string())) << h.access_dump(asked);
        h.focus_window(asked, true);
        h.run_until_idle(f.frame());
        h.click_node(yes ? "button:Yes" : "button:No");
        h.run_until_idle(f.frame());
        if (yes) {
            ASSERT_EQ(f.door.folders_asked.size(), 1u) << "the door makes it, off the window thread";
            const auto& [slot, path] = f.door.folders_asked.front();
            EXPECT_EQ(path, folder);
            fs::create_directories(path);
            std::lock_guard lock(slot->mutex);
            slot->key = path;
            slot->answer = std::nullopt;
            slot->busy = false;
        }
        (void)f.run_until(h, [&] { return !yes || !f.door.decisions.empty(); });
        h.run_until_idle(f.frame());
        EXPECT_EQ(f.door.folders_asked.empty(), !yes);
        EXPECT_EQ(f.door.decisions.size(), yes ? 1u : 0u);
        EXPECT_FALSE(std::ranges::count(h.open_windows(), asked)) << "the question is gone";
        EXPECT_EQ(f.shown(h), !yes) << "No leaves the window open";
    }
}

TEST(FileInfoWindow, CancelEscapeAndTheCloseBoxCloseWithoutAdding) {
    for (const testing::Way& c : testing::cancel_ways(FileInfoFixture::window())) {
        FileInfoFixture f;
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        c.act(h);
        h.run_until_idle(f.frame());
        EXPECT_FALSE(f.shown(h)) << c.what;
        EXPECT_TRUE(f.door.decisions.empty()) << c.what;
        EXPECT_EQ(f.door.closed_info, (std::vector<std::pair<std::uint32_t, bool>>{{1, false}})) << c.what;
    }
}

// Cancel while links wait for a window asks whether they go too; until the answer the window stays and its
// own answers wait. Yes (or Enter) drops them with the window, No (or Escape) and the close box keep them.
TEST(FileInfoWindow, CancelWhileLinksWaitAsksWhetherTheyGoToo) {
    const ViewportId question = dialog_window_id("cancel-waiting");
    struct Case {
        const char* what;
        std::function<void(Harness&)> answer;
        bool waiting_too;
    } cases[] = {
        {"Yes", [](Harness& h) { h.click_node("button:Yes"); }, true},
        {"Enter", [](Harness& h) { h.key(Key::Enter); }, true},
        {"No", [](Harness& h) { h.click_node("button:No"); }, false},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, false},
        {"close box", [&](Harness& h) { h.close_window(question); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileInfoFixture f;
        f.door.info_waiting = 3;
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        h.click_node("button:Cancel");
        h.run_until_idle(f.frame());
        ASSERT_TRUE(std::ranges::count(h.open_windows(), question)) << "asked";
        EXPECT_TRUE(holds(h.access_dump(question), cancel_waiting_text(3))) << h.access_dump(question);
        EXPECT_TRUE(f.door.closed_info.empty()) << "the window waits for the answer";
        EXPECT_TRUE(f.shown(h));
        // Its own buttons wait too.
        h.focus_window(FileInfoFixture::window(), true);
        h.run_until_idle(f.frame());
        h.click_node("button:Start Download");
        h.run_until_idle(f.frame());
        EXPECT_TRUE(f.door.decisions.empty());
        h.focus_window(question, true);
        h.run_until_idle(f.frame());
        c.answer(h);
        h.run_until_idle(f.frame());
        EXPECT_EQ(f.door.closed_info, (std::vector<std::pair<std::uint32_t, bool>>{{1, c.waiting_too}}));
        EXPECT_FALSE(f.shown(h));
        EXPECT_FALSE(std::ranges::count(h.open_windows(), question));
    }
}

// The question whether the waiting links go too is asked once at a time: Escape on its window again, or on
// another Download File Info window, opens no second one; that other window closes alone, and the one
// question's Yes still drops the waiting links.
TEST(FileInfoWindow, OneCancelQuestionAtATime) {
    const ViewportId first_question = dialog_window_id(cancel_waiting_id(1));
    const ViewportId second_question = dialog_window_id(cancel_waiting_id(2));
    FileInfoFixture f;
    f.door.info_waiting = 3;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/pack.zip");
    f.open(h, 2, "https://files.example.org/other.zip");
    h.focus_window(FileInfoFixture::window(1), true);
    h.run_until_idle(f.frame());
    h.key(Key::Escape);
    h.run_until_idle(f.frame());
    ASSERT_TRUE(std::ranges::count(h.open_windows(), first_question)) << "asked";
    const auto questions = [&] {
        return std::ranges::count(h.open_windows(), first_question) +
               std::ranges::count(h.open_windows(), second_question);
    };
    for (int n = 1; n <= 2; ++n) {
        h.focus_window(FileInfoFixture::window(n), true);
        h.run_until_idle(f.frame());
        h.key(Key::Escape);
        h.run_until_idle(f.frame());
        EXPECT_EQ(questions(), 1) << "Escape on window " << n;
    }
    EXPECT_EQ(f.door.closed_info, (std::vector<std::pair<std::uint32_t, bool>>{{2, false}}));
    EXPECT_TRUE(f.shown(h, 1)) << "the asking window waits for its answer";
    EXPECT_FALSE(f.shown(h, 2));
    h.focus_window(first_question, true);
    h.run_until_idle(f.frame());
    h.click_node("button:Yes");
    h.run_until_idle(f.frame());
    EXPECT_EQ(f.door.closed_info, (std::vector<std::pair<std::uint32_t, bool>>{{2, false}, {1, true}}));
    EXPECT_EQ(questions(), 0);
}

// While the question is open, the waiting links may take the windows other Cancels left: once none waits
// it has nothing to ask ("0 more") and goes, and the window's Cancel goes on alone.
TEST(FileInfoWindow, TheCancelQuestionGoesOnceNoLinkWaits) {
    const ViewportId question = dialog_window_id(cancel_waiting_id(1));
    FileInfoFixture f;
    f.door.info_waiting = 3;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/pack.zip");
    h.click_node("button:Cancel");
    h.run_until_idle(f.frame());
    ASSERT_TRUE(std::ranges::count(h.open_windows(), question)) << "asked";
    f.door.info_waiting = 1;
    h.run(f.frame(), 2);
    EXPECT_TRUE(holds(h.access_dump(question), cancel_waiting_text(1))) << h.access_dump(question);
    EXPECT_TRUE(f.door.closed_info.empty());
    f.door.info_waiting = 0;
    h.run(f.frame(), 2);
    EXPECT_FALSE(std::ranges::count(h.open_windows(), question)) << h.access_dump(question);
    EXPECT_EQ(f.door.closed_info, (std::vector<std::pair<std::uint32_t, bool>>{{1, false}}));
    EXPECT_FALSE(f.shown(h));
}

// A typed Save As naming a file that is there asks "File already exists": a numbered name adds the download
// as it is (its start numbers it), overwrite hands the file over to be replaced, Cancel leaves the window
// open with nothing added.
TEST(FileInfoWindow, ATypedSaveAsOnAnExistingFileAsksWhatToDo) {
    const ViewportId question = dialog_window_id("duplicate-file");
    struct Case {
        const char* what;
        std::function<void(Harness&)> answer;
        bool added;
        bool replaced;
    } cases[] = {
        {"numbered", [](Harness& h) { h.click_node("button:OK"); }, true, false},
        {"overwrite",
         [](Harness& h) {
             h.click_node("radio-button:Add the duplicate and overwrite the existing file");
             h.click_node("button:OK");
         },
         true, true},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kzo::testing::TempDir dir;
        const fs::path there = dir.path() / "old.zip";
        touch(there);
        FileInfoFixture f;
        f.door.download_folder = dir.path();
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        h.key(Key::A, {.ctrl = true}).type(there.string());
        h.run_until_idle(f.frame());
        h.click_node("button:Start Download");
        (void)f.run_until(h, [&] { return std::ranges::count(h.open_windows(), question) > 0; });
        ASSERT_TRUE(std::ranges::count(h.open_windows(), question)) << "File already exists is asked";
        const std::string dump = h.access_dump(question);
        EXPECT_TRUE(holds(dump, "window \"File already exists\"")) << dump;
        EXPECT_TRUE(holds(dump, "old.zip")) << dump;
        EXPECT_TRUE(f.door.decisions.empty());
        h.focus_window(question, true);
        h.run_until_idle(f.frame());
        c.answer(h);
        h.run_until_idle(f.frame());
        EXPECT_FALSE(std::ranges::count(h.open_windows(), question));
        ASSERT_EQ(f.door.decisions.size(), c.added ? 1u : 0u);
        EXPECT_EQ(f.shown(h), !c.added);
        if (!c.added) continue;
        EXPECT_EQ(f.door.decisions[0].save_as, there);
        EXPECT_EQ(f.door.decisions[0].replace_target,
                  c.replaced ? std::optional<fs::path>(there) : std::nullopt);
    }
}

// A name the window chose itself is not asked about: its free name is settled on the "asked" thread.
TEST(FileInfoWindow, AnUntypedSaveAsIsNotAskedAbout) {
    kzo::testing::TempDir dir;
    touch(dir.path() / "pack.zip");
    FileInfoFixture f;
    f.door.download_folder = dir.path();
    f.door.categories.clear();
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/pack.zip");
    h.click_node("button:Start Download");
    (void)f.run_until(h, [&] { return !f.door.decisions.empty(); });
    ASSERT_EQ(f.door.decisions.size(), 1u);
    EXPECT_FALSE(std::ranges::count(h.open_windows(), dialog_window_id("duplicate-file")));
    EXPECT_FALSE(f.door.decisions[0].replace_target);
}

// A refused certificate the user may let through raises Security Alert from the window itself: either
// allowance probes the address again with it and goes with the download; Cancel leaves the failure shown.
TEST(FileInfoWindow, ARefusedCertificateAsksAndProbesAgainWithTheAllowance) {
    const ViewportId alert = dialog_window_id("cert-warning");
    struct Case {
        const char* button;
        std::optional<bool> always;  // none: nothing allowed
    } cases[] = {{"Continue once", false}, {"Always for this site", true}, {"Cancel", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        kzo::testing::TempDir dir;
        FileInfoFixture f;
        f.door.download_folder = dir.path();
        Harness h({.gpu = false});
        f.open(h, 1, "https://self.example.test:8443/pack.zip");
        app::CertQuestion refused;
        refused.info.host = "self.example.test";
        refused.info.port = 8443;
        refused.info.sha256 = std::string(64, 'a');
        refused.problem = net::CertProblem::Untrusted;
        {
            std::lock_guard lock(f.door.probes[0].slot->mutex);
            f.door.probes[0].slot->refused = refused;
        }
        f.fail(0, app::PlainText{"the certificate was refused"});
        h.run(f.frame(), 2);
        h.run_until_idle(f.frame());
        ASSERT_TRUE(std::ranges::count(h.open_windows(), alert)) << "Security Alert is asked";
        EXPECT_TRUE(holds(h.access_dump(alert), "self.example.test:8443")) << h.access_dump(alert);
        h.focus_window(alert, true);
        h.run_until_idle(f.frame());
        h.click_node(std::string("button:") + c.button);
        h.run_until_idle(f.frame());
        EXPECT_FALSE(std::ranges::count(h.open_windows(), alert));
        if (!c.always) {
            EXPECT_EQ(f.door.probes.size(), 1u) << "not probed again";
            EXPECT_TRUE(holds(f.dump(h), "Size: Error")) << f.dump(h);
            continue;
        }
        ASSERT_EQ(f.door.probes.size(), 2u) << "probed again";
        const std::vector<app::CertAllowance> allowed{{refused.info, refused.problem, *c.always}};
        EXPECT_EQ(f.door.probes[1].allowed, allowed);
        f.answer(1, 1000);
        h.run(f.frame(), 2);
        EXPECT_FALSE(std::ranges::count(h.open_windows(), alert)) << "answered: not asked again";
        h.focus_window(FileInfoFixture::window(), true);
        h.run_until_idle(f.frame());
        h.click_node("button:Start Download");
        (void)f.run_until(h, [&] { return !f.door.decisions.empty(); });
        ASSERT_EQ(f.door.decisions.size(), 1u);
        EXPECT_EQ(f.door.decisions[0].certificates, allowed) << "the allowance goes with the download";
    }
}

TEST(FileInfoWindow, ASaveAsThatNamesNoFileKeepsTheAcceptButtonsOff) {
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "folder");
    for (const std::string& text :
         {std::string(""), dir.path().string() + "/", (dir.path() / "folder").string()}) {
        SCOPED_TRACE(text);
        FileInfoFixture f;
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        h.key(Key::A, {.ctrl = true});
        if (text.empty())
            h.key(Key::Delete);
        else
            h.type(text);
        for (int i = 0; i < 5; ++i) h.run_until_idle(f.frame());
        const std::string dump = f.dump(h);
        EXPECT_TRUE(holds(dump, "button \"Start Download\" disabled")) << dump;
        EXPECT_TRUE(holds(dump, "button \"Download Later\" disabled")) << dump;
        h.key(Key::Enter);
        h.run_until_idle(f.frame());
        EXPECT_TRUE(f.door.decisions.empty());
        EXPECT_TRUE(f.shown(h)) << "Enter does nothing";
        h.key(Key::Escape);
        h.run_until_idle(f.frame());
        EXPECT_FALSE(f.shown(h)) << "Escape still cancels";
    }
}

TEST(FileInfoWindow, ANewAddressDropsWhatBelongedToTheOldOne) {
    struct Case {
        const char* address;
        bool same_site;
    } cases[] = {
        {"https://files.example.org/other.zip", true},
        {"https://mirror.example.net/other.zip", false},
        {"https://files.example.org:8443/other.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        FileInfoFixture f;
        Harness h({.gpu = false});
        ipc::IpcRequest request;
        request.referer = "https://files.example.org/page";
        request.cookies = "a=1";
        request.size = 99;
        request.post = "x=1";
        f.open(h, 1, "https://files.example.org/pack.zip", request);
        h.click_node("text-input:URL").key(Key::A, {.ctrl = true}).type(c.address);
        h.run_until_idle(f.frame());
        FileInfoState* s = file_info_state(h.ctx(), 1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->request.referer.has_value(), c.same_site);
        EXPECT_EQ(s->request.cookies.has_value(), c.same_site);
        EXPECT_FALSE(s->request.size);
        EXPECT_FALSE(s->request.post);
        EXPECT_EQ(f.door.probes.back().address, s->address) << "the new address is probed";
        EXPECT_TRUE(holds(f.dump(h), "value=\"/downloads/Compressed/other.zip\"")) << f.dump(h);
    }
}

// Once the user typed Save As, a new address changes neither Save As nor the category.
TEST(FileInfoWindow, ATypedNameStaysWhenTheAddressChanges) {
    FileInfoFixture f;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/notes.txt");
    h.key(Key::A, {.ctrl = true}).type("/downloads/mine.txt");
    h.run_until_idle(f.frame());
    h.click_node("text-input:URL").key(Key::A, {.ctrl = true}).type("https://files.example.org/pack.zip");
    h.run_until_idle(f.frame());
    const std::string dump = f.dump(h);
    EXPECT_EQ(save_as_value(dump), "/downloads/mine.txt") << dump;
    EXPECT_TRUE(holds(dump, "combo-box \"General\"")) << dump;
    EXPECT_EQ(f.door.probes.back().address, "https://files.example.org/pack.zip")
        << "the new address is probed";
}

TEST(FileInfoWindow, AnAddressThatDoesNotReadStaysInvalid) {
    FileInfoFixture f;
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/pack.zip");
    for (std::string_view text : {"files example.org/a.zip", "mailto:a@example.org", "intranet/a.zip"}) {
        h.click_node("text-input:URL").key(Key::A, {.ctrl = true}).type(text);
        h.run_until_idle(f.frame());
        EXPECT_TRUE(holds(f.dump(h), "button \"Start Download\" disabled")) << text;
        EXPECT_EQ(f.door.probes.size(), 1u) << "never probed: " << text;
    }
    h.click_node("text-input:URL").key(Key::A, {.ctrl = true}).type("  example.org/b.zip ");
    h.run_until_idle(f.frame());
    EXPECT_EQ(f.door.probes.back().address, "https://example.org/b.zip");
    EXPECT_FALSE(holds(f.dump(h), "button \"Start Download\" disabled"));
}

// With `start_immediately` on, the answered window asks the door to start its download once; a new address
// drops that download again. Off, nothing starts before the answer.
TEST(FileInfoWindow, StartImmediatelyStartsOnceAndANewAddressDropsIt) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        kzo::testing::TempDir dir;
        FileInfoFixture f;
        f.door.download_folder = dir.path();
        f.door.categories.clear();
        f.door.change_settings([&](model::Settings& s) { s.start_immediately = on; });
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        f.answer(0, 1000);
        // Off, a short while shows that nothing starts.
        (void)f.run_until(
            h, [&] { return !f.door.started_at_once.empty(); },
            on ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(500));
        if (!on) {
            EXPECT_TRUE(f.door.started_at_once.empty());
            continue;
        }
        ASSERT_EQ(f.door.started_at_once.size(), 1u);
        EXPECT_EQ(f.door.started_at_once[0].save_as, dir.path() / "pack.zip");
        EXPECT_TRUE(f.door.started_at_once[0].start_now);
        h.run(f.frame(), 3);
        EXPECT_EQ(f.door.started_at_once.size(), 1u) << "once";
        EXPECT_TRUE(f.door.dropped_started.empty());
        h.click_node("text-input:URL").key(Key::A, {.ctrl = true}).type("https://files.example.org/b.zip");
        h.run_until_idle(f.frame());
        EXPECT_EQ(f.door.dropped_started, std::vector<std::uint32_t>{1});
        EXPECT_GT(f.door.retarget_passes, 0) << "the moves are carried out each frame";
    }
}

// Save As moved to another folder and back to the one its file is in: the file of the window's own started
// download is no clash and keeps its name; the same file left by anything else gives the free numbered name.
TEST(FileInfoWindow, TheStartedDownloadsOwnFileIsNoClashForSaveAs) {
    for (bool started : {true, false}) {
        SCOPED_TRACE(started ? "its own file" : "another's file");
        kzo::testing::TempDir dir;
        FileInfoFixture f;
        f.door.download_folder = dir.path();
        f.door.categories.clear();
        f.door.change_settings([&](model::Settings& s) {
            s.start_immediately = started;
            s.folder_history = {(dir.path() / "a").string(), dir.path().string()};
        });
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        f.answer(0, 1000);
        (void)f.run_until(h, [&] { return !started || !f.door.started_at_once.empty(); });
        if (started) {
            ASSERT_EQ(f.door.started_at_once.size(), 1u);
            const std::uint64_t id = *f.door.info_links.front().item_id;
            f.door.state.edit(f.door.add(id, model::DownloadStatus::Downloading, "pack.zip").id,
                              [&](model::Item& held) { held.dest = dir.path() / "pack.zip"; });
        }
        touch(dir.path() / "pack.zip");
        // Up takes the history's first folder, Down the second again, the one the file is in.
        h.click_node("text-input:Save As");
        h.key(Key::Up);
        h.run_until_idle(f.frame());
        h.key(Key::Down);
        h.run_until_idle(f.frame());
        // Until the "asked" thread answered what Save As now shows, and the window took the answer.
        const auto answered = [&] {
            const FileInfoState* st = file_info_state(h.ctx(), 1);
            if (st == nullptr || !st->destination_asked) return false;
            std::lock_guard lock(st->destination->mutex);
            return !st->destination->busy && st->destination->key == st->destination_asked;
        };
        (void)f.run_until(h, [&] { return answered(); });
        ASSERT_TRUE(answered());
        h.run(f.frame(), 2);
        const std::string want = (dir.path() / (started ? "pack.zip" : "pack (1).zip")).string();
        EXPECT_EQ(save_as_value(f.dump(h)), want);
    }
}

TEST(FileInfoWindow, TheFileIconFollowsTheTypeOfTheSaveAsName) {
    struct Case {
        const char* save_as;
        const char* type;
    } cases[] = {
        {"/downloads/pack.ZIP", "zip"},
        {"/downloads/a.tar.gz", "gz"},
        {"/downloads/v1.2/README", ""},  // only the file name counts
        {"/downloads/.hidden", ""},      // its only dot starts it
        {"/downloads/..", ""},
        {"/downloads/name.", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(save_as_file_type(c.save_as), c.type) << c.save_as;
}

// "+" asks the core for the category editor; once the editor saves, the new category is chosen in the window
// that asked (Save As moves to its folder, the name kept); a cancelled editor, or one another window's "+"
// opened, leaves the category as it was.
TEST(FileInfoWindow, PlusChoosesTheCategoryTheEditorSaved) {
    struct Case {
        const char* name;
        bool save;
        bool asked_here;
    } cases[] = {{"saved", true, true}, {"cancelled", false, true}, {"asked by another window", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfoFixture f;
        WindowsState editor_windows;
        const auto frame = [&](Ui& root) {
            file_info_step(f.door, f.windows, root);
            (void)category_editor_step(f.door, editor_windows, root);
        };
        Harness h({.gpu = false});
        f.door.open_info(1, "https://files.example.org/book.epub");
        f.door.open_info(2, "https://files.example.org/other.epub");
        h.run_until_idle(frame);
        const std::uint32_t asker = c.asked_here ? 1 : 2;
        h.focus_window(FileInfoFixture::window(asker), true);
        h.run_until_idle(frame);
        h.click({287, 45}, FileInfoFixture::window(asker));  // its "+"
        h.run_until_idle(frame);
        ASSERT_FALSE(f.door.ran.empty());
        EXPECT_EQ(f.door.ran.back().command.kind, app::CommandKind::AddCategory);
        // The core's answer to the command: the editor is open.
        f.door.editor = app::new_category_editor();
        h.run_until_idle(frame);
        h.focus_window(dialog_window_id(kCategoryEditId), true);
        h.run_until_idle(frame);
        h.type("Books");
        h.run_until_idle(frame);
        h.click_node(c.save ? "button:OK" : "button:Cancel");
        h.run_until_idle(frame);
        ASSERT_EQ(f.door.categories_saved.size(), c.save ? 1u : 0u);
        const std::string dump = f.dump(h, 1);
        if (c.save && c.asked_here) {
            EXPECT_TRUE(holds(dump, "combo-box \"Books\"")) << dump;
            EXPECT_TRUE(holds(dump, "value=\"/downloads/Books/book.epub\"")) << dump;
        } else {
            EXPECT_TRUE(holds(dump, "combo-box \"General\"")) << dump;
            EXPECT_TRUE(holds(dump, "value=\"/downloads/book.epub\"")) << dump;
        }
        if (!c.asked_here && c.save) {
            EXPECT_TRUE(holds(f.dump(h, 2), "combo-box \"Books\"")) << f.dump(h, 2);
        }
    }
}

// With the list closed, Down and Up in Save As step through the folders used before from the entry Save As
// is in (the first entry when it is in none), the last entry staying the last; the name stays.
TEST(FileInfoWindow, UpAndDownStepSaveAsThroughTheFolderHistory) {
    struct Case {
        const char* from;
        Key key;
        const char* to;
    } cases[] = {
        {"/srv/b/pack.zip", Key::Down, "/srv/c/pack.zip"},
        {"/srv/b/pack.zip", Key::Up, "/srv/a/pack.zip"},
        {"/srv/c/pack.zip", Key::Down, "/srv/c/pack.zip"},
        {"/srv/a/pack.zip", Key::Up, "/srv/a/pack.zip"},
        {"/elsewhere/pack.zip", Key::Down, "/srv/a/pack.zip"},
        {"/elsewhere/pack.zip", Key::Up, "/srv/a/pack.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.key == Key::Down ? " Down" : " Up"));
        FileInfoFixture f;
        f.door.change_settings([](model::Settings& s) {
            s.folder_history = {"/srv/a", "/srv/b/", "/srv/c"};
        });
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        h.key(Key::A, {.ctrl = true}).type(c.from);
        h.run_until_idle(f.frame());
        h.key(c.key);
        h.run_until_idle(f.frame());
        EXPECT_EQ(save_as_value(f.dump(h)), c.to) << f.dump(h);
        EXPECT_TRUE(f.shown(h));
    }
}

// The open history list takes Enter and Escape: Escape closes the list, not the window, and Enter starts
// nothing; an empty history shows "No folders yet", which cannot be picked.
TEST(FileInfoWindow, TheOpenHistoryListKeepsEnterAndEscape) {
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "two folders");
        FileInfoFixture f;
        if (!empty)
            f.door.change_settings([](model::Settings& s) { s.folder_history = {"/srv/a", "/srv/b"}; });
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        const std::size_t windows = h.open_windows().size();
        h.key(Key::Down, {.alt = true});
        h.run_until_idle(f.frame());
        ASSERT_GT(h.open_windows().size(), windows) << "the list opened";
        std::string all;
        for (ViewportId vp : h.open_windows()) all += h.access_dump(vp);
        EXPECT_EQ(holds(all, "No folders yet"), empty) << all;
        h.key(Key::Enter);
        h.run_until_idle(f.frame());
        EXPECT_TRUE(f.door.decisions.empty()) << "Enter in the list starts nothing";
        if (h.open_windows().size() > windows) {
            h.key(Key::Escape);
            h.run_until_idle(f.frame());
        }
        EXPECT_TRUE(f.shown(h)) << "Escape closed only the list";
        EXPECT_EQ(h.open_windows().size(), windows);
        EXPECT_EQ(save_as_value(f.dump(h)), "/downloads/Compressed/pack.zip") << f.dump(h);
        EXPECT_TRUE(f.door.decisions.empty());
    }
}

}  // namespace
}  // namespace kzo::window
