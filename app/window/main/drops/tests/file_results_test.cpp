// The main window's file dialogs, answered: each chosen path goes where its dialog was opened for (the
// list's export, the Move/rename answers, the interface font), and an export that fails is a notice.

#include "app/window/main/drops/file_results.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "testing/in_language.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

// Each case needs a new one: answer() stops waiting as soon as the model holds any result, so one
// left from an earlier dialog would end the wait before the new answer was taken.
struct Asked {
    testing::FakeWindowModel door;
    testing::Harness h;
    MainWindow window;

    // The dialog for `key` answered with `picked`, taken by the frame's step.
    bool answer(std::string_view key, const fs::path& picked) {
        // The dialog has to be started inside a frame. All cases use the same save request with
        // filler texts, even the font's, so the key alone decides where the path goes. The last
        // argument takes the place of the system's chooser and holds its own copy of the path,
        // because it may run after this frame is over.
        h.run([&](Ui& ui) {
            host::start_file_dialog(
                ui, key, host::save_file_request("Pick", "x", "X", "x"),
                [picked](const platform::ChooserRequest&) {
                    return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {picked}};
                });
        });
        // Every try runs one more frame, since the answer is taken only by the frame's step. The
        // condition lists each place a path can arrive; if none is reached in ten seconds the
        // result is false and the caller's assertion stops the test.
        return kzo::testing::eventually(
            [&] {
                h.run([&](Ui& ui) { take_file_dialog_results(door, window, ui); });
                return !door.exports.empty() || !door.move_renames.empty() || !door.move_manys.empty() ||
                       door.settings_changes > 0;
            },
            std::chrono::seconds(10));
    }
};

TEST(FileDialogResults, EachAnswerGoesWhereItsDialogWasOpenedFor) {
    const fs::path p = "/tmp/kzo-picks/chosen one";
    {
        Asked a;
        ASSERT_TRUE(a.answer(kExportEf2Key, p));
        ASSERT_EQ(a.door.exports.size(), 1u);
        EXPECT_EQ(a.door.exports[0].path, p);
        // Both export keys lead to the same call and differ only in this mark.
        EXPECT_TRUE(a.door.exports[0].ef2);
        EXPECT_TRUE(a.door.notices.empty());
    }
    {
        Asked a;
        ASSERT_TRUE(a.answer(kExportTextKey, p));
        ASSERT_EQ(a.door.exports.size(), 1u);
        EXPECT_FALSE(a.door.exports[0].ef2);
    }
    {
        Asked a;
        ASSERT_TRUE(a.answer(kMoveRenameKey, p));
        EXPECT_EQ(a.door.move_renames, std::vector<fs::path>{p});
        // answer() is content with a path in either list, so the other one has to be checked for a
        // path that went astray.
        EXPECT_TRUE(a.door.move_manys.empty());
    }
    {
        Asked a;
        ASSERT_TRUE(a.answer(kMoveManyKey, p));
        EXPECT_EQ(a.door.move_manys, std::vector<fs::path>{p});
        EXPECT_TRUE(a.door.move_renames.empty());
    }
    {
        Asked a;
        ASSERT_TRUE(a.answer(kInterfaceFontKey, p));
        EXPECT_EQ(a.door.live->interface_font, p);
        // The count shows that the font was stored by exactly one change of the settings.
        EXPECT_EQ(a.door.settings_changes, 1);
        EXPECT_TRUE(a.door.exports.empty());
    }
}

// Import's file types follow the command's mark: .ef2 exports alone, or every kind of list; "All files" in
// both.
TEST(FileDialogResults, ImportOffersTheFileTypesItsCommandAsksFor) {
    // The filters are compared as a vector, so their order counts too: the specific types come
    // first and "All files" last.
    struct Case {
        bool ef2;
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    };
    const std::vector<Case> cases{
        {true, {{"EF2", {"*.ef2"}}, {"All files", {"*"}}}},
        {false,
         {{"Lists of addresses", {"*.txt", "*.htm", "*.html", "*.csv", "*.ef2"}}, {"All files", {"*"}}}},
    };
    for (const Case& c : cases) {
        testing::Harness h;
        // The chooser may run on another thread and outlive this turn of the loop, so the request
        // and its mutex are shared with it by pointer and not captured by reference.
        auto asked = std::make_shared<std::optional<platform::ChooserRequest>>();
        auto mutex = std::make_shared<std::mutex>();
        h.run([&](Ui& ui) {
            start_import(ui, c.ef2, [asked, mutex](const platform::ChooserRequest& request) {
                const std::lock_guard lock(*mutex);
                *asked = request;
                // Cancelling ends the dialog without a path, so no import follows; the request is
                // all that is wanted here.
                return platform::ChooserAnswer{platform::ChooserOutcome::Cancelled, {}};
            });
        });
        ASSERT_TRUE(kzo::testing::eventually(
            [&] {
                // The lock is held for one look at a time. Keeping it between tries would block
                // the chooser from storing the request being waited for.
                const std::lock_guard lock(*mutex);
                return asked->has_value();
            },
            std::chrono::seconds(10)));
        const std::lock_guard lock(*mutex);
        EXPECT_EQ((*asked)->title, "Import");
        std::vector<std::pair<std::string, std::vector<std::string>>> offered;
        // The filters are turned into plain pairs so that they can be compared with the table and
        // printed when they differ.
        for (const auto& f : (*asked)->filters) offered.emplace_back(f.name, f.globs);
        EXPECT_EQ(offered, c.filters) << "ef2 " << c.ef2;
    }
}

// An export that fails says why in a notice, which words the failure as it is shown: in the language of that
// moment, and in English for the log.
TEST(FileDialogResults, AnExportThatFailsSaysWhy) {
    struct Case {
        const char* what;
        platform::IoError error;
        std::string english;
        std::string german;  // a part of the German
    };
    // The two errors are made differently on purpose. Words given to make() come from the system
    // and stay as they are inside the German sentence, while a sentence given to because() belongs
    // to the program and is translated with it.
    const Case cases[] = {
        {"the system's words",
         platform::IoError::make(platform::IoErrorKind::StorageFull, "No space left on device"),
         "The list could not be saved: No space left on device", "No space left on device"},
        {"the program's own sentence",
         platform::IoError::because(platform::IoErrorKind::WriteZero, "failed to write whole buffer"),
         "The list could not be saved: failed to write whole buffer",
         "der Puffer konnte nicht vollständig geschrieben werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asked a;
        // Set before the dialog is answered, because the export runs in the same step that takes
        // the path.
        a.door.export_error = c.error;
        ASSERT_TRUE(a.answer(kExportTextKey, "/tmp/kzo-picks/downloads.txt"));
        ASSERT_EQ(a.door.notices.size(), 1u);
        EXPECT_EQ(a.door.notices[0].title, "Export");
        const app::NoticeText& said = a.door.notices[0].text;
        EXPECT_EQ(said.shown(), c.english);
        // The same notice is read a second time under German. It would still be English if its
        // words had been fixed when it was created.
        const std::string german = kzo::testing::worded_in("de", [&] { return said.shown(); });
        EXPECT_NE(german.find("Die Liste konnte nicht gespeichert werden: "), std::string::npos) << german;
        EXPECT_NE(german.find(c.german), std::string::npos) << german;
        // The log's wording must not follow the language in force, so it is asked for while German
        // is set.
        EXPECT_EQ(kzo::testing::worded_in("de", [&] { return said.logged(); }), c.english);
        // The answer is taken once.
        a.h.run([&](Ui& ui) { take_file_dialog_results(a.door, a.window, ui); });
        // The failed attempt is counted as well, so a second one here would mean that the later
        // frame had exported again.
        EXPECT_EQ(a.door.exports.size(), 1u);
    }
}

}  // namespace
}  // namespace kzo::window
