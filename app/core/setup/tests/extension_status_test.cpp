// The extension's status answer and whether the first start shows the extension step.

#include "app/core/setup/extension_status.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

using Kind = Registration::Kind;

TEST(ExtensionStatus, AnswerFromTheFacts) {
    struct Case {
        std::string name;
        Registration registration;
        bool seen;
        std::vector<ipc::ExtensionSeenEntry> records;
        ExtensionStatus want;
    };
    // In the wanted status the first part lists the browsers, the second follows seen, and the
    // third is true just for the Found registration: HelperMissing with seen set gives true, then
    // false. Three records with Firefox twice give two names, Brave first; the differing "2" and
    // "3" do not keep the duplicates apart.
    const std::vector<Case> cases = {
        {"nothing yet", {Kind::NotFound, {}}, false, {}, {{}, false, false}},
        {"sorted, once each",
         {Kind::Found, {}},
         true,
         {{"Mozilla Firefox", "2"}, {"Brave Browser", "1"}, {"Mozilla Firefox", "3"}},
         {{"Brave Browser", "Mozilla Firefox"}, true, true}},
        {"seen, but the host is broken",
         {Kind::HelperMissing, "/old/host"},
         true,
         {{"Google Chrome", ""}},
         {{"Google Chrome"}, true, false}},
        {"a manifest of a copy that is gone", {Kind::CopyGone, "/m"}, false, {}, {{}, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extension_status_from(c.registration, c.seen, c.records), c.want) << c.name;
}

TEST(ExtensionStatus, StepNeededOnlyForAnInstalledCopyThatNeverSawIt) {
    struct Case {
        ExtensionStepFacts facts;
        bool want;
    };
    // The facts stand in the order never_ask, advanced_integration, portable, extension_seen. The
    // first row needs the step; each other row changes one fact of it, which shows that this fact
    // alone rules the step out.
    const std::vector<Case> cases = {
        {{false, true, false, false}, true},   {{true, true, false, false}, false},  // never ask
        {{false, false, false, false}, false},  // advanced integration off
        {{false, true, true, false}, false},    // a portable copy, never seen
        {{false, true, false, true}, false},    // seen already
    };
    // A failure prints the facts as digits: the portable row shows as 0110.
    for (const auto& c : cases)
        EXPECT_EQ(extension_step_needed(c.facts), c.want) << c.facts.never_ask << c.facts.advanced_integration
                                                          << c.facts.portable << c.facts.extension_seen;
}

}  // namespace
}  // namespace kzo::app
