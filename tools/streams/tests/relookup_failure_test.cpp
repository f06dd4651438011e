// The words of a fresh answer's failures, as the stream's fetch logs them and the run retries with them.

#include "tools/streams/relookup_failure.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

TEST(RelookupFailure, EachKindInTheFetchsWords) {
    using namespace relookup_failure;
    const ProcError timeout{ProcErrorKind::Timeout, "yt-dlp", {}};
    const struct {
        RelookupFailure failure;
        std::string words;
    } cases[] = {
        {Lookup{VideoLookupFailure{ProcError{ProcErrorKind::Failed, "yt-dlp", "gone"}}},
         "yt-dlp failed: gone"},
        {Lookup{VideoLookupFailure{}}, "yt-dlp gave no video information"},
        {Lookup{VideoLookupFailure{ProcError{ProcErrorKind::Start, "yt-dlp", "No such file or directory"}}},
         "could not start yt-dlp: No such file or directory"},
        {NoFolder{}, "Cannot write the video information: no private folder"},
        {Unwritten{platform::IoError::make(platform::IoErrorKind::StorageFull, "disk full")},
         "Cannot write the video information: disk full"},
        {Formats{FormatsFailure{}}, "yt-dlp gave no choice of formats"},
        {Formats{FormatsFailure{timeout}}, "yt-dlp took too long and was stopped"},
        {Gone{"137"}, "the page no longer offers format 137"},
    };
    for (const auto& c : cases) EXPECT_EQ(relookup_failure_text(c.failure), c.words);
}

}  // namespace
}  // namespace kzo::tools
