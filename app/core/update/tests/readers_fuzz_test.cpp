// Random bytes and damaged valid texts through every reader of outside text here: feeds, changelogs,
// renderer failure files, os-release. None crashes, and what each gives keeps its promises.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/core/update/release_check.hpp"
#include "app/core/update/report.hpp"
#include "app/core/view/desktop/renderer_failures.hpp"

namespace kzo::app {
namespace {

// The seeds are valid texts, so that a few edits leave most of the structure standing and reach
// code that random bytes seldom get to.
const std::string kFeed =
    R"({"tag_name":"v1.0.2-rc.1","published_at":"2027-01-05T10:00:00Z","body":"x\ny","html_url":"u",)"
    R"("assets":[{"name":"a","browser_download_url":"b"},{"name":"c","browser_download_url":"d"}]})";
const std::string kChangelog = "# C\n## [1.0.2] - 2027-01-05\n- a\r\n- b\n## [1.0.1]\nold\n";
const std::string kFailure =
    "lost-twice\nreason\nwhen=10\ntries=2\nlogin=1\nadapter=a\ndriver=b\ndrivers=c\ndrew=5";
// Hides the path of the same name from report.hpp: inside this unnamed namespace the name means
// this text.
const std::string kOsRelease = "NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";

std::string damaged(std::mt19937& rng, const std::string& text) {
    std::string out = text;
    std::uniform_int_distribution<int> byte(0, 255);
    const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
    // Erasing can empty the text, and size() - 1 would then wrap round to a huge upper bound, so
    // the loop ends there. The position is drawn anew each time because the size changes.
    for (int i = 0; i < edits && !out.empty(); ++i) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng);
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
            case 0:
                out[at] = static_cast<char>(byte(rng));
                break;
            case 1:
                out.erase(at, 1);
                break;
            default:
                out.insert(at, 1, static_cast<char>(byte(rng)));
        }
    }
    return out;
}

std::string random_bytes(std::mt19937& rng) {
    std::string out(std::uniform_int_distribution<std::size_t>(0, 200)(rng), '\0');
    for (char& c : out) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    return out;
}

// A text that is refused passes; promises are checked only on what a reader accepted. ASSERT_
// macros need a function that returns void.
void check_one(const std::string& feed, const std::string& changelog, const std::string& failure,
               const std::string& os_release) {
    UpdateCheckResult result = read_feed(feed, "1.0.1");
    if (auto* release = std::get_if<ProgramRelease>(&result)) {
        ASSERT_TRUE(release_version(release->version)) << feed;
        ASSERT_TRUE(is_newer_version(release->version, "1.0.1")) << feed;
    }
    if (auto notes = changelog_notes(changelog, "1.0.2")) {
        ASSERT_LE(notes->first.size(), 40u);
        // The notes must end before the next section: for the undamaged seed that is before "##
        // [1.0.1]".
        ASSERT_EQ(notes->second.find("\n## "), std::string::npos);
    }
    const RendererFailure record = read_failure_text(RendererKind::OpenGl, failure, 7);
    ASSERT_GE(record.tries, 1u);
    // What was read writes back to a text that reads the same.
    const RendererFailure again = read_failure_text(RendererKind::OpenGl, failure_file_text(record), 7);
    ASSERT_EQ(again.kind, record.kind);
    ASSERT_EQ(again.tries, record.tries);
    ASSERT_EQ(again.drew, record.drew);
    const std::string os = os_version_from(os_release, "6.1");
    ASSERT_EQ(os.find('\n'), std::string::npos);
    ASSERT_TRUE(os.ends_with(" (kernel 6.1)"));
}

TEST(ReadersFuzz, DamagedAndRandomTexts) {
    std::mt19937 rng(20261228);
    for (int i = 0; i < 3000; ++i) {
        // The arguments share one generator and C++ doesn't fix the order in which they are
        // evaluated, so the seed repeats the same texts only within the same build.
        check_one(damaged(rng, kFeed), damaged(rng, kChangelog), damaged(rng, kFailure),
                  damaged(rng, kOsRelease));
        check_one(random_bytes(rng), random_bytes(rng), random_bytes(rng), random_bytes(rng));
        // A failed ASSERT_ leaves only check_one, so the loop has to stop itself or it would go on
        // for the remaining rounds.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace kzo::app
