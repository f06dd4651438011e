/*
 * Compares the text relookup_failure_text gives for each listed RelookupFailure with the exact
 * words expected.
 */
#include "tools/runs/video/own_fetch_step.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

TEST(RelookupFailure, EachKindInTheFetchsWords) {
    using K = RelookupFailure::Kind;
    struct Case {
        RelookupFailure failure;
        std::string words;
    };
    // The values are given by position, and those a kind does not use stay empty. Formats has two
    // rows because its wording depends on whether a helper error is inside: with one, that error's
    // words are used.
    const Case cases[] = {
        {{K::Lookup, "yt-dlp failed: gone", {}, {}}, "yt-dlp failed: gone"},
        {{K::NoFolder, {}, {}, {}}, "Cannot write the video information: no private folder"},
        {{K::Unwritten, {}, platform::IoError::make(platform::IoErrorKind::StorageFull, "disk full"), {}},
         "Cannot write the video information: disk full"},
        {{K::Formats, {}, {}, FormatsFailure{}}, "yt-dlp gave no choice of formats"},
        {{K::Formats, {}, {}, FormatsFailure{ProcError{ProcErrorKind::Timeout, "yt-dlp", {}}}},
         "yt-dlp took too long and was stopped"},
        {{K::Gone, "137", {}, {}}, "the page no longer offers format 137"},
    };
    for (const Case& c : cases) EXPECT_EQ(relookup_failure_text(c.failure), c.words);
}

}  // namespace
}  // namespace kzo::tools
