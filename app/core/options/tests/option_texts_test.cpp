// The Options window's conversions: the connections table's rows (the user's, then the learnt "(auto)"
// ones no exception names), the host list of a comma-separated text, and the typed remote port.

#include "app/core/view/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/message_format.hpp"

namespace kzo::app {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Host cells come wrapped in a left-to-right isolate, which keeps a host readable inside
// right-to-left text. The expected rows need the same marks, or they would differ in characters
// that don't show.
std::string ltr(std::string_view host) {
    return i18n::isolate_text(i18n::kLri, host);
}

// Names are matched without case: "Files.Example.ORG" hides the learnt "files.example.org" and its
// 8, and the row shows the user's spelling and count.
TEST(OptionTexts, ExceptionRowsPutTheUsersFirstAndHideLearntOnesTheyName) {
    const std::vector<model::ConnException> exceptions{{"Files.Example.ORG", 4}};
    const std::vector<LearnedHost> learned{{"files.example.org", 8}, {"mirror.test", 6}};
    EXPECT_EQ(exception_rows(exceptions, learned),
              (Rows{{ltr("Files.Example.ORG"), "4"}, {ltr("mirror.test"), "6 (auto)"}}));
    EXPECT_EQ(exception_rows({}, {}), Rows{});
    EXPECT_EQ(exception_rows({}, {{"a.test", 1200}}), (Rows{{ltr("a.test"), "1200 (auto)"}}))
        << "the learnt count in the interface's number format";
    EXPECT_EQ(exception_rows({{"a.test", 1200}}, {}), (Rows{{ltr("a.test"), "1200"}}))
        << "the user's count in plain digits";
}

// Only ASCII letters are lowered, so "Ärger.example" keeps its capital. Blanks between two commas
// make no host.
TEST(OptionTexts, AHostListIsTrimmedLoweredAndSkipsBlanks) {
    using Hosts = std::vector<std::string>;
    EXPECT_EQ(split_host_list("  Phone.LAN , ,,tablet\t, Ärger.example "),
              (Hosts{"phone.lan", "tablet", "Ärger.example"}));
    EXPECT_EQ(split_host_list(""), Hosts{});
    EXPECT_EQ(split_host_list(","), Hosts{});
}

// Accepted are whole numbers from 1024 to 65535, with blanks around them or a leading plus.
// Trailing letters, a bare sign and a number too long to hold give the reference port instead of a
// partly read value.
TEST(OptionTexts, ATypedPortBelow1024OrUnreadableGivesTheReferencePort) {
    const struct {
        std::string text;
        std::uint16_t want;
    } cases[] = {
        {" 8080 ", 8080}, {"+2000", 2000}, {"1024", 1024}, {"65535", 65535},
        {"1023", 7000},   {"0", 7000},     {"-1", 7000},   {"70000", 7000},
        {"80a", 7000},    {"", 7000},      {"+", 7000},    {"99999999999999999999", 7000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remote_port_from_text(c.text, 7000), c.want) << "'" << c.text << "'";
}

}  // namespace
}  // namespace kzo::app
