// The words of a list renewal's failures, as the download's log has always had them.

#include "tools/streams/refresh_failure.hpp"

#include <gtest/gtest.h>

#include "testing/in_language.hpp"

namespace kzo::tools {
namespace {

// A renewal can fail in the lookup, in the answer or in the playlist, and the inner failure's
// words pass through unchanged. A server's answer keeps its playlist prefix, while a live or
// protected stream is named without one. The format id shows up for a format that is gone, but not
// for a missing address.
TEST(RefreshFailures, EachKindKeepsItsWords) {
    using namespace refresh_failure;
    const struct {
        RefreshFailure failure;
        std::string text;
    } cases[] = {
        {Lookup{relookup_failure::Lookup{VideoLookupFailure{
             ProcError{ProcErrorKind::Failed, "yt-dlp", "ERROR: [youtube] abc: Video unavailable"}}}},
         "yt-dlp failed: ERROR: [youtube] abc: Video unavailable"},
        {Lookup{relookup_failure::Gone{"137"}}, "the page no longer offers format 137"},
        {NoAddress{"137"}, "no address for the stream"},
        {Playlist{MediaPlaylistFailure{playlist_failure::Answered{404}}},
         "the playlist: the server answered 404 Not Found"},
        {Playlist{
             MediaPlaylistFailure{playlist_failure::Refused{FetchRefusal{FetchRefusal::Kind::Live, {}}}}},
         "a live stream still being recorded"},
        {Playlist{MediaPlaylistFailure{
             playlist_failure::Refused{FetchRefusal{FetchRefusal::Kind::Protected, {}}}}},
         "a protected stream"},
        {ReadLost{}, "the playlist read stopped"},
    };
    for (const auto& c : cases) EXPECT_EQ(refresh_failure_text(c.failure), c.text);
}

// A run's log line words the failure in the interface language; the English stays the log's.
TEST(RefreshFailures, AreWordedInTheLanguageOfTheLine) {
    using namespace refresh_failure;
    const struct {
        RefreshFailure failure;
        std::string german;
    } cases[] = {
        {NoAddress{"137"}, "keine Adresse für den Stream"},
        {ReadLost{}, "das Lesen der Playlist wurde abgebrochen"},
    };
    for (const auto& c : cases) {
        // The error is made before the language is switched, so it must keep the kind of failure
        // and not finished words.
        const engine::RunError error = refresh_failure_error(c.failure);
        // The wording happens inside the callback because German is active only there; the log
        // text on the next line must match the plain English text.
        EXPECT_EQ(testing::worded_in("de", [&] { return engine::run_error_text(error); }), c.german);
        EXPECT_EQ(engine::run_error_log_text(error), refresh_failure_text(c.failure));
    }
}

}  // namespace
}  // namespace kzo::tools
