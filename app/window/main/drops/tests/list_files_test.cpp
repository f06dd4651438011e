/*
 * Checks lists of links in both directions: download items are written out as plain text or as
 * .ef2 blocks, and text is read back into links. A block stands between a line "<" and a line ">",
 * with the address first and "name: value" lines after it; text whose blocks give no link is
 * searched for loose addresses instead. Above the reader, start_list_import queues a file and
 * take_import_results, called from later frames, turns its answer into a grabber package or a
 * notice. The last test feeds randomly damaged lists to the reader.
 */
#include "app/window/main/drops/list_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "app/core/ports/io_error_notice.hpp"
#include "app/core/view/list/list_export.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/drops/file_results.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/size_text.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/testing/golden.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;
using main_testing::download;

// The golden files, the read-back test and the fuzz seed all build on these items, so a change
// here changes the expected files too. The cookie is set as an ordinary header and must come back
// as the link's cookie.
std::vector<model::Item> exported_items() {
    std::vector<model::Item> items{download(1, "a.zip", S::Complete), download(2, "b.iso", S::Queued),
                                   download(3, "c.bin", S::Stopped)};
    items[0].referer = "https://example.test/page";
    items[0].own.headers = {{"Cookie", "session=abc; theme=dark"}};
    items[0].own.user_agent = "Agent/1.0";
    items[1].referer = "";  // empty: no line
    // A value holding line breaks would add lines, or whole downloads, to the file.
    items[2].url = "ftp://example.test/c.bin\r\n>\r\n<\r\nhttps://evil.test/";
    items[2].own.user_agent = "Bad\nAgent";
    return items;
}

TEST(ListExport, GoldenTextAndEf2Files) {
    const auto items = exported_items();
    testing::expect_golden_text(app::export_text(items, true), "main/export.ef2");
    testing::expect_golden_text(app::export_text(items, false), "main/export.txt");
    // No items give no text at all, so an empty export has neither marks nor a blank line.
    EXPECT_EQ(app::export_text({}, true), "");
    EXPECT_EQ(app::export_text({}, false), "");
}

TEST(ListExport, ReadsBackAndIsWrittenSafelyForItsOwnerOnly) {
    kzo::testing::TempDir dir;
    const auto path = dir.path() / "downloads.ef2";
    // An older file readable by others is put in place first, to show that the export does not
    // take over its mode.
    std::ofstream(path) << "old";
    ::chmod(path.c_str(), 0644);
    ASSERT_EQ(app::write_export(path, exported_items(), true), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. 0600 lets only the owner read
    // and write, which matters because the file holds cookies.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto answer = read_link_list_file(path);
    const auto* links = std::get_if<ListLinks>(&answer);
    ASSERT_TRUE(links);
    ASSERT_EQ(links->links.size(), 3u);
    EXPECT_EQ(links->links[0],
              (ImportedLink{"https://example.test/a.zip", std::nullopt, "https://example.test/page",
                            "session=abc; theme=dark", "Agent/1.0"}));
    // Only the line breaks are taken out, so "c.bin", ">", "<" and the second address join into
    // one line. The marks no longer stand on lines of their own, and the list still has three
    // links instead of four.
    EXPECT_EQ(links->links[2].url, "ftp://example.test/c.bin><https://evil.test/");
    // The same removal joins "Bad" and "Agent", so the second half cannot become a line of its
    // own.
    EXPECT_EQ(links->links[2].user_agent, "BadAgent");
    // A folder that cannot be written gives the reason.
    EXPECT_TRUE(app::write_export(dir.path() / "missing" / "x.ef2", exported_items(), true).has_value());
}

// An export the system refuses is told in the system's words: /proc is there but takes no file.
TEST(ListExport, ARefusedFileIsToldAsTheSystemSaysIt) {
    // The process id keeps the name from meeting an entry that /proc really has.
    const std::filesystem::path refused = "/proc/kzo-export-" + std::to_string(::getpid()) + ".txt";
    const auto error = app::write_export(refused, exported_items(), false);
    ASSERT_TRUE(error.has_value());
    const std::string said = app::io_error_notice(*error).shown();
    EXPECT_NE(said.find(refused.string()), std::string::npos) << said;
    // Creating a file there fails with ENOENT even though the folder exists, so the notice has to
    // carry the system's text and the path, and not claim that the folder is absent.
    EXPECT_NE(said.find(platform::os_error_text(ENOENT)), std::string::npos) << said;
    EXPECT_EQ(said.find("does not exist"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(refused));
}

TEST(ListImport, BlocksFirstElseEveryAddress) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> urls;
    };
    const std::vector<Case> cases{
        {"blocks win over loose addresses",
         "https://loose.test/x\n<\nhttps://a.test/1\nREFERER: https://r.test/\n>\n<\nftpes://b.test/2\n>\n",
         {"https://a.test/1", "ftpes://b.test/2"}},
        {"blocks of magnet links fail: the whole text is searched",
         "<\nmagnet:?xt=urn:btih:abc\nreferer: https://r.test/page\n>\n",
         {"magnet:?xt=urn:btih:abc", "https://r.test/page"}},
        {"an open block at the end is dropped",
         "<\nhttps://a.test/1\n>\n<\nhttps://b.test/2\n",
         {"https://a.test/1"}},
        {"a web page",
         "<a href=\"https://x.test/f.zip\">f</a> <a href='HTTP://y.test/g.rar'>",
         {"https://x.test/f.zip", "HTTP://y.test/g.rar"}},
        {"CSV",
         "name,url\nf,https://x.test/f.zip\r\ng,ftp://y.test/g\r\n",
         {"https://x.test/f.zip", "ftp://y.test/g"}},
        {"a byte-order mark and CRLF", "\xEF\xBB\xBF<\r\nhttps://a.test/1\r\n>\r\n", {"https://a.test/1"}},
        {"UTF-16 holds no address", std::string("h\0t\0t\0p\0:\0/\0/\0x\0", 16), {}},
        {"NUL bytes and broken UTF-8 around an address",
         std::string("\xff\xfe\0https://a.test/\xc3(x\0", 20),
         {"https://a.test/\xc3("}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        // Only addresses are collected, so a referer taken as a link of its own would show up here
        // as an extra entry.
        for (const auto& l : links_in_list_text(c.text)) got.push_back(l.url);
        EXPECT_EQ(got, c.urls) << c.what;
    }
}

TEST(ListImport, FileNamesStayNames) {
    // Only the last part of a name is kept, with both kinds of slash as separators:
    // "../../etc/passwd" becomes "passwd". The second name ends in "..", which is no file name, so
    // none is set. The key is matched in any case, as "FileName" shows.
    const std::string text =
        "<\nhttps://a.test/1\nfilename: ../../etc/passwd\n>\n<\nhttps://a.test/2\nfilename: C:\\x\\..\n>\n"
        "<\nhttps://a.test/3\nFileName: \u202Egnp.exe\n>\n";
    const auto links = links_in_list_text(text);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].file_name, "passwd");
    EXPECT_EQ(links[1].file_name, std::nullopt);
    ASSERT_TRUE(links[2].file_name);
    EXPECT_EQ(links[2].file_name->find('/'), std::string::npos);
}

TEST(ListImport, SixtyFourMebibytesAreReadAndOneByteMoreIsTooLarge) {
    kzo::testing::TempDir dir;
    const auto exact = dir.path() / "exact.txt";
    {
        // The inner scope closes the stream, so the whole file is on disk before its size is
        // checked.
        std::ofstream out(exact, std::ios::binary);
        const std::string head = "https://a.test/big ";
        // The head is 19 bytes long and spaces fill the rest up to the limit. The space at its end
        // finishes the address, so the padding does not become part of the one link.
        out << head << std::string(kListFileLimit - head.size(), ' ');
    }
    ASSERT_EQ(std::filesystem::file_size(exact), kListFileLimit);
    const auto answer = read_link_list_file(exact);
    ASSERT_TRUE(std::holds_alternative<ListLinks>(answer));
    EXPECT_EQ(std::get<ListLinks>(answer).links.size(), 1u);
    std::ofstream(exact, std::ios::binary | std::ios::app) << ' ';
    const auto big = read_link_list_file(exact);
    ASSERT_TRUE(std::holds_alternative<ListTooLarge>(big));
    // The answer carries the file's real size, which the notice shows next to the limit.
    EXPECT_EQ(std::get<ListTooLarge>(big).bytes, kListFileLimit + 1);
    // A missing file is told apart from a list that was read and holds no links.
    EXPECT_TRUE(std::holds_alternative<ListUnreadable>(read_link_list_file(dir.path() / "none.txt")));
}

TEST(ListImport, AnswersBecomeGrabberPackagesOrNotices) {
    kzo::testing::TempDir dir;
    std::ofstream(dir.path() / "list.txt") << "see https://a.test/1 and https://a.test/2\n";
    std::ofstream(dir.path() / "empty.txt") << "nothing here\n";
    std::filesystem::create_directories(dir.path() / "folder.txt");
    {
        std::ofstream big(dir.path() / "big.txt", std::ios::binary);
        // Seeking to the limit and writing one byte gives a file of limit + 1 bytes without
        // writing the 64 MiB before it.
        big.seekp(static_cast<std::streamoff>(kListFileLimit));
        big.put('x');
    }
    // A case without a notice must open the grabber; a case with one must open nothing.
    struct Case {
        const char* file;
        std::optional<std::string> notice;
        std::size_t links;
    };
    const std::vector<Case> cases{
        {"list.txt", std::nullopt, 2},
        {"empty.txt", "No web addresses were found in empty.txt.", 0},
        {"big.txt",
         "\u2068big.txt\u2069 is too large to be a list of addresses (\u2068" +
             i18n::format_size(kListFileLimit + 1) +
             "\u2069). Import reads text files, web pages and .ef2 exports of up to \u2068" +
             i18n::format_size(kListFileLimit) + "\u2069.",
         0},
        {"none.txt", "The file could not be read: No such file or directory", 0},
    };
    for (const auto& c : cases) {
        testing::FakeWindowModel door;
        LayoutState state;
        start_list_import(door, state.imports, dir.path() / c.file);
        ASSERT_EQ(state.imports.size(), 1u);
        // An import that fails also leaves the list once its answer is taken, so the same wait
        // serves every case.
        ASSERT_TRUE(kzo::testing::eventually([&] {
            take_import_results(door, state.imports);
            return state.imports.empty();
        })) << c.file;
        // The reading ends outside any frame. Without a request to repaint, the answer would lie
        // there until something else woke the window.
        EXPECT_GE(*door.repaints, 1) << "the window is woken for the answer";
        if (c.notice) {
            ASSERT_EQ(door.notices.size(), 1u) << c.file;
            EXPECT_EQ(door.notices[0].title, "Import");
            EXPECT_EQ(door.notices[0].text, *c.notice);
            EXPECT_TRUE(door.windows.empty());
            EXPECT_TRUE(door.grabber_opens.empty());
        } else {
            EXPECT_TRUE(door.notices.empty()) << c.file;
            ASSERT_EQ(door.grabber_opens.size(), 1u);
            const auto& [links, source] = door.grabber_opens[0];
            EXPECT_EQ(source, c.file);
            ASSERT_EQ(links.size(), c.links);
            for (const app::FoundLink& link : links) EXPECT_EQ(link.package, c.file);
            EXPECT_EQ(links[0].address, "https://a.test/1");
        }
    }
    // No thread to read on: the import waits and is started again by a later frame.
    testing::FakeWindowModel door;
    LayoutState state;
    // The switch holds for every import until it is set back, so it must be off again before the
    // wait below, or that import would never start.
    fail_import_thread_starts(true);
    start_list_import(door, state.imports, dir.path() / "list.txt");
    take_import_results(door, state.imports);
    // The import must neither be dropped nor be reported as a failure while it waits; it stays
    // queued as the single entry.
    EXPECT_EQ(state.imports.size(), 1u);
    fail_import_thread_starts(false);
    EXPECT_TRUE(kzo::testing::eventually([&] {
        take_import_results(door, state.imports);
        return state.imports.empty();
    }));
    // Starting again must not deliver twice: one list opens the grabber once.
    EXPECT_EQ(door.grabber_opens.size(), 1u);
}

TEST(ListImport, TheFrameStepsTakeTheAnswerAndTheStripTellsWhatIsRead) {
    kzo::testing::TempDir dir;
    std::ofstream(dir.path() / "two.txt") << "https://a.test/1 https://a.test/2";
    main_testing::MainHarness m;
    auto door = m.core.door();
    start_list_import(door, m.window.layout.imports, dir.path() / "two.txt");
    m.run();
    EXPECT_NE(m.h.access_dump().find("Reading two.txt..."), std::string::npos) << m.h.access_dump();
    // take_import_results is not called here, so the imports become empty only if the main
    // window's own frame steps take the answer.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        m.h.run([&](Ui& ui) {
            main_window_frame_steps(door, m.window, ui);
            m.layout(ui);
        });
        return m.window.layout.imports.empty();
    }));
    WindowModel& model = door;
    // Checked for null first, because the following lines read through the pointer.
    ASSERT_NE(model.scheduler().grabber(), nullptr);
    ASSERT_EQ(model.scheduler().grabber()->packages.size(), 1u);
    EXPECT_EQ(model.scheduler().grabber()->packages[0].name, "two.txt");
    EXPECT_EQ(model.scheduler().grabber()->links.size(), 2u);
}

// Broken blocks, huge lines, NUL bytes, stray marks: the reader never fails and every link it gives has a
// supported address (blocks) and a file name without a folder.
TEST(ListImport, FuzzedListsNeverBreakTheReader) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(20261228);
    const std::string seed =
        app::export_text(exported_items(), true) +
        "<\nhttps://x.test/a\nfilename: ../b\ncookie: c\n>\nmagnet:?xt=urn:btih:1 https://y.test/\n";
    // The first part needs its length of 14 because a NUL stands in twelfth place. The words after
    // it add the letters from which keys and addresses are built.
    const std::string alphabet = std::string("<>:\r\n\t /\\.%\0\xff\xc3", 14) + "filename referer https://";
    for (int round = 0; round < 3000; ++round) {
        // Each round damages a new copy of the seed, so the text stays close to a real list
        // instead of decaying over 3000 rounds.
        std::string text = seed;
        const int edits = 1 + static_cast<int>(rng() % 12);
        for (int e = 0; e < edits; ++e) {
            // The test for empty text avoids a remainder by zero; position 0 is still valid for
            // the inserts.
            const std::size_t at = text.empty() ? 0 : rng() % text.size();
            switch (rng() % 4) {
                case 0:
                    text.insert(at, 1, alphabet[rng() % alphabet.size()]);
                    break;
                case 1:
                    // One to eight bytes go; erase stops at the end of the text when fewer are
                    // left.
                    if (!text.empty()) text.erase(at, 1 + rng() % 8);
                    break;
                case 2:
                    // Up to 4999 letters make lines far longer than a real list has.
                    text.insert(at, std::string(rng() % 5000, 'A'));
                    break;
                default:
                    // Copies up to 63 bytes from halfway before the position, so at 100 the piece
                    // from 50 is repeated. This doubles marks and cuts lines apart. substr returns
                    // a copy, so the text can be inserted into itself.
                    text.insert(at, text.substr(at / 2, rng() % 64));
                    break;
            }
        }
        // How many links survive depends on the damage, so only what must hold for each of them is
        // checked.
        for (const auto& link : links_in_list_text(text)) {
            EXPECT_FALSE(link.url.empty());
            if (link.file_name) {
                EXPECT_EQ(link.file_name->find_first_of("/\\"), std::string::npos) << *link.file_name;
                // ".." holds no slash and would pass the check above, yet it names a folder.
                EXPECT_NE(*link.file_name, "..");
            }
        }
    }
}

}  // namespace
}  // namespace kzo::window
