// Every help page a window or menu opens is a page of docs/, with the section its anchor names.

#include "app/window/frames/help_pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/file_text.hpp"
#include "testing/help_docs.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

// The help page names written in the program's own sources ("options.md", "video.md#javascript-runtime").
std::set<std::string> named_help_pages() {
    std::set<std::string> names;
    // The quotes are part of the match, so a name counts only when it is a whole string literal,
    // and group 1 gives it without them. The anchor may be empty after its '#', as in
    // "browser-help.md#".
    const std::regex page(R"re("([a-zA-Z0-9-]+\.md(#[a-z0-9-]*)?)")re");
    for (const char* folder : {"app/window", "app/core"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(KZO_SOURCE_DIR) / folder)) {
            const std::string path = entry.path().generic_string();
            // The path is in generic form, with forward slashes on every platform, so "/tests/"
            // also matches where the native separator differs. Names written only in tests are
            // left out, because no window opens them.
            if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
            if (!path.ends_with(".cpp") && !path.ends_with(".hpp")) continue;
            // The text needs a name of its own: the regex iterators point into it, and a temporary
            // would be gone before the loop reads a match.
            const std::string text = kzo::testing::read_file(entry.path());
            for (std::sregex_iterator m(text.begin(), text.end(), page), end; m != end; ++m)
                names.insert((*m)[1].str());
        }
    }
    return names;
}

TEST(HelpPages, EveryPageTheWindowsOpenIsThereWithItsSection) {
    // With an empty set the loop further down would pass without checking anything, so a few names
    // must be found first.
    const std::set<std::string> names = named_help_pages();
    // The Help menu's, the Options window's, the Scheduler's, the video window's and the browser test's.
    for (const char* known : {"README.md", "options.md", "queues-and-scheduler.md#the-scheduler-window",
                              "video.md#javascript-runtime", "browser-help.md#"})
        EXPECT_TRUE(names.contains(known)) << known << " is no longer found in the sources";
    for (const std::string& name : names) {
        const std::size_t hash = name.find('#');
        // Without a '#', hash is npos and substr takes the whole name.
        const std::string file = name.substr(0, hash);
        EXPECT_TRUE(fs::is_regular_file(kzo::testing::help_page_path(file))) << name << ": docs/" << file;
        // The npos test must come first, since npos + 1 wraps to 0 and the whole name would then
        // be looked up as an anchor. A name that ends in '#' has no section to look for, so its
        // file alone is checked.
        if (hash == std::string::npos || hash + 1 == name.size()) continue;
        EXPECT_TRUE(kzo::testing::help_page_anchors(file).contains(name.substr(hash + 1)))
            << name << ": docs/" << file << " has no heading of that anchor";
    }
}

TEST(HelpPages, AnAddressNamesThePageInTheDocsAndKeepsItsAnchor) {
    const std::vector<std::string_view> languages{"de", "pt-br"};
    struct Case {
        std::string_view page, language, tail;
    };
    // A region falls back to its language ("de-AT" to "de"), case is ignored ("pt-BR" finds
    // "pt-br"), and a language not in the list, such as "fr", gets the page directly under docs.
    for (const Case& c :
         {Case{"options.md", "en", "/blob/main/docs/options.md"},
          Case{"video.md#javascript-runtime", "de-AT", "/blob/main/docs/de/video.md#javascript-runtime"},
          Case{"README.md#tutorials", "pt-BR", "/blob/main/docs/pt-br/README.md#tutorials"},
          Case{"queues-and-scheduler.md", "fr", "/blob/main/docs/queues-and-scheduler.md"}}) {
        const std::string url = help_page_url(c.page, c.language, languages);
        EXPECT_TRUE(url.ends_with(c.tail)) << c.page << " in " << c.language << ": " << url;
    }
    EXPECT_FALSE(help_page_url("", "en", languages).contains("/docs"));
}

TEST(HelpPages, AnchorsAreMadeAsThePagesSiteMakesThem) {
    EXPECT_EQ(kzo::testing::heading_anchor("## Wake the computer to run a queue"),
              "wake-the-computer-to-run-a-queue");
    EXPECT_EQ(kzo::testing::heading_anchor("## JavaScript runtime"), "javascript-runtime");
    // The colon and the quotes vanish without leaving a hyphen; only the spaces become one.
    EXPECT_EQ(kzo::testing::heading_anchor("# Options: the \"Save to\" page"), "options-the-save-to-page");
}

}  // namespace
}  // namespace kzo::window
