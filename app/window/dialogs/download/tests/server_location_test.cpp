// The server line pass by pass: what it names for each kind of address (a country with its flag, this
// computer and the local network with their icons, unknown, the proxy's versions), the time and its reach,
// the shortened place with the full one on hover, "..." without facts and while the table loads (with a
// repaint asked for), the hover text's paragraphs, outside CDN names made plain, the country names against
// the built-in table's codes (which also order the flag sheet), and how it looks at 1 and 1.25 pixels per
// point and in Arabic.

#include "app/window/dialogs/download/server_location.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/core/view/geo/tests/geo_fixtures.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/icons/flags.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// 8.8.8.0/24 in the United States, 193.99.144.0/24 in Germany, 196.0.0.0/24 on Saint Helena (a long name).
constexpr std::string_view kV4 =
    "134744064,134744319,US\n"
    "3244527616,3244527871,DE\n"
    "3288334336,3288334591,SH\n";

const geo::GeoDatabase& table() {
    static const geo::GeoDatabase db = geo::testing::fixture_table(kV4, "");
    return db;
}

// Only the address has no default: a case without one must say std::nullopt. A bare address means
// a direct server whose time was not measured, which is not the same as a time of 0.
model::ServerFacts facts(std::optional<std::string> ip, std::optional<std::uint32_t> rtt = {},
                         bool proxied = false, std::optional<std::string> cdn = {}) {
    return {std::move(ip), rtt, proxied, std::move(cdn)};
}

// One server line and what it is drawn from. The function from frame() keeps a pointer to this
// object, so a Line must outlive the passes that draw it; a field changed between two passes shows
// in the next one.
struct Line {
    std::optional<model::ServerFacts> facts;
    // The flag says the table is still loading. With it off, a null pointer means there is no
    // table at all, and the line treats the two differently.
    geo::GeoView view{false, &table()};
    float right = 390;
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            MirrorScope span(0, 400);
            server_location_panel(root, 10, 20, right, facts, "file-info", view);
        };
    }
};

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The pictures the line drew (flag or icon) as "image" lines.
int images(const std::string& shapes) {
    // Counts only where a dump line begins with "image ", so the word inside a text is not
    // counted. The first line has no newline before it and is added at the end: "image a\ntext
    // b\nimage c" gives 1 from the loop and 1 from the start, 2 in all.
    int n = 0;
    for (std::size_t at = shapes.find("\nimage "); at != std::string::npos;
         at = shapes.find("\nimage ", at + 1))
        ++n;
    return n + (shapes.starts_with("image ") ? 1 : 0);
}

// Pictures arrive apart from the passes: a pass asks for them, the wait lets them come, and a
// later pass draws them. Four rounds at most, so a picture that never comes costs 20 seconds and
// not a hang. The last run draws whatever arrived.
void settle(Harness& h, const std::function<void(Ui&)>& frame) {
    for (int i = 0; i < 4; ++i) {
        h.run_until_idle(frame);
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    h.run_until_idle(frame);
}

// The times sit on both sides of each limit: 59 is near and 60 medium, 149 is medium and 150 far.
// A measured 0 is shown as 1 ms, and the largest 32-bit value must come out whole.
TEST(ServerLine, EachAddressIsNamedWithItsMarkAndTime) {
    const struct {
        model::ServerFacts facts;
        std::string_view access;
        // At most one of the two is set: a flag stands for a country from the table, an icon for a
        // local place. With neither, the line is text alone.
        bool flag;
        bool icon;
    } cases[] = {
        {facts("8.8.8.8", 42), "label \"United States\" value=\"about 42 ms (near)\"", true, false},
        {facts("193.99.144.80", 0), "label \"Germany\" value=\"about 1 ms (near)\"", true, false},
        {facts("193.99.144.80", 59), "label \"Germany\" value=\"about 59 ms (near)\"", true, false},
        {facts("193.99.144.80", 60), "label \"Germany\" value=\"about 60 ms (medium)\"", true, false},
        {facts("193.99.144.80", 149), "label \"Germany\" value=\"about 149 ms (medium)\"", true, false},
        {facts("193.99.144.80", 150), "label \"Germany\" value=\"about 150 ms (far)\"", true, false},
        {facts("193.99.144.80", 4'294'967'295u), "label \"Germany\" value=\"about 4294967295 ms (far)\"",
         true, false},
        {facts("193.99.144.80", {}, true), "label \"through a proxy in Germany\"", true, false},
        {facts("192.168.1.10"), "label \"the local network\"", false, true},
        {facts("192.168.1.10", {}, true), "label \"through a proxy\"", false, true},
        {facts("127.0.0.1", 3), "label \"this computer\" value=\"about 3 ms (near)\"", false, true},
        {facts("::ffff:127.0.0.1"), "label \"this computer\"", false, true},
        {facts("::ffff:10.0.0.1"), "label \"unknown\"", false, false},
        {facts("8.8.4.4"), "label \"unknown\"", false, false},
        {facts("8.8.4.4", {}, true), "label \"through a proxy\"", false, false},
        {facts(std::nullopt, 20, true), "label \"unknown\" value=\"about 20 ms (near)\"", false, false},
    };
    for (const auto& c : cases) {
        // A new line and a new harness for each case, so no picture or text of the case before can
        // satisfy the checks.
        Line line{c.facts};
        Harness h({.gpu = false});
        settle(h, line.frame());
        const std::string access = h.access_dump(), shapes = h.shape_dump();
        // The expected text must end its line in the dump. Without that, a case that expects no
        // time would also pass on a line that goes on with value="about ...".
        EXPECT_TRUE(holds(access, std::string(c.access) + "\n") || access.ends_with(c.access))
            << c.access << "\n"
            << access;
        // The frame is the only shape drawn with "outside", which tells a flag from an icon; the
        // count below cannot, as both are one image.
        EXPECT_EQ(holds(shapes, "outside"), c.flag) << "the flag's frame: " << c.access << "\n" << shapes;
        EXPECT_EQ(images(shapes), c.flag || c.icon ? 1 : 0) << c.access << "\n" << shapes;
        // The dot depends on the time alone: the proxied case without an address is "unknown" and
        // still has one, for its 20 ms.
        EXPECT_EQ(holds(shapes, "circle"), c.facts.rtt_ms.has_value()) << "the dot before the time\n"
                                                                       << shapes;
    }
}

TEST(ServerLine, NoFactsAndALoadingTableShowThreeDotsWithoutHoverText) {
    Line none{std::nullopt};
    Harness h({.gpu = false});
    h.run_until_idle(none.frame());
    EXPECT_TRUE(holds(h.shape_dump(), "\"...\"")) << h.shape_dump();
    EXPECT_FALSE(holds(h.access_dump(), "label")) << h.access_dump();
    // The pointer rests on the dots, which begin at x 10, for 600 ms. The same wait does bring up
    // the hover text for a long place below, so its absence here is not for want of time.
    h.move({14, 16});
    h.run(none.frame());
    h.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(holds(h.shape_dump(), "band=Tooltip")) << h.shape_dump();

    Line loading{facts("8.8.8.8", 42)};
    loading.view = {true, nullptr};
    Harness l({.gpu = false});
    l.run_until_idle(loading.frame());
    EXPECT_TRUE(holds(l.shape_dump(), "\"...\"")) << l.shape_dump();
    EXPECT_FALSE(holds(l.shape_dump(), "United States"));
    // It asks for the next look itself: a tenth of a second later a pass runs without any input.
    const int before = l.passes_run();
    l.advance(std::chrono::milliseconds(100));
    EXPECT_GT(l.passes_run(), before) << "a repaint was asked for";
    // The function handed to the harness reads this field on its next pass, so the table is
    // swapped in without a new line or harness. The pass that the line asked for itself then finds
    // the country.
    loading.view = {false, &table()};
    l.advance(std::chrono::milliseconds(100));
    l.run_until_idle(loading.frame());
    EXPECT_TRUE(holds(l.access_dump(), "label \"United States\"")) << l.access_dump();
}

// An address that the fixture table would name as the United States. Without a table that is no
// longer loading, "unknown" is the final answer, not three dots that would promise one.
TEST(ServerLine, AnAbsentTableNamesOnlyLocalPlaces) {
    Line line{facts("8.8.8.8")};
    line.view = {false, nullptr};
    Harness h({.gpu = false});
    h.run_until_idle(line.frame());
    EXPECT_TRUE(holds(h.access_dump(), "label \"unknown\"")) << h.access_dump();
    EXPECT_EQ(images(h.shape_dump()), 0);
}

TEST(ServerLine, ALongPlaceIsShortenedAndItsHoverTextBeginsWithTheWholeName) {
    Line line{facts("196.0.0.1", 200)};
    // From x 10 to 250 leaves 240 points for the name and the time together, too few for both in
    // full.
    line.right = 250;
    Harness h({.gpu = false});
    h.run_until_idle(line.frame());
    const std::string shapes = h.shape_dump();
    // The quotes are part of the search: they ask whether the whole name was drawn as one text,
    // which a shortened name is not.
    EXPECT_FALSE(holds(shapes, "\"Saint Helena, Ascension and Tristan da Cunha\"")) << shapes;
    EXPECT_TRUE(holds(shapes, "...\"")) << shapes;
    EXPECT_TRUE(holds(shapes, "\"about 200 ms (far)\"")) << "the time keeps its room\n" << shapes;
    h.move({40, 16});
    h.run(line.frame());
    h.advance(std::chrono::milliseconds(600));
    const std::string tip = h.shape_dump();
    ASSERT_TRUE(holds(tip, "band=Tooltip")) << tip;
    // server_tooltip_text begins with the address when given the facts alone, as the next test
    // shows. The name in front of it is there because the line cut it short.
    EXPECT_TRUE(holds(tip, "Saint Helena, Ascension and Tristan da Cunha\nAddress: ")) << tip;

    line.right = 600;
    Harness wide({.gpu = false});
    wide.run_until_idle(line.frame());
    EXPECT_TRUE(holds(wide.shape_dump(), "\"Saint Helena, Ascension and Tristan da Cunha\""))
        << wide.shape_dump();
}

// The order is fixed: address, CDN, proxy, time, credit. A paragraph whose fact is absent leaves
// no empty line behind, and the credit stands even when nothing else is known.
TEST(ServerLine, TheHoverTextHasTheParagraphsThatApplyAndTheCreditLast) {
    const std::string credit(kGeoCredit);
    // The two invisible characters isolate the address as left-to-right text, so its digits and
    // dots keep their order inside a right-to-left sentence.
    const std::string address = "Address: \u2066192.0.2.7\u2069";
    const std::string cdn =
        "Cloudflare serves this file: the place is its server's, often near you, not the site owner's.";
    const std::string proxy =
        "A proxy carries this download: the place and the time are the proxy's, not the server's.";
    const std::string time = "The time is a round trip, measured as this download's own connections opened.";
    const struct {
        model::ServerFacts facts;
        std::string text;
    } cases[] = {
        {facts("192.0.2.7"), address + "\n" + credit},
        {facts(std::nullopt), credit},
        {facts("192.0.2.7", 31, true, "Cloudflare"),
         address + "\n" + cdn + "\n" + proxy + "\n" + time + "\n" + credit},
        {facts(std::nullopt, 4'294'967'295u), time + "\n" + credit},
        {facts("2001:db8::1", {}, true), "Address: \u20662001:db8::1\u2069\n" + proxy + "\n" + credit},
    };
    // Compared whole, so a paragraph too many, a wrong order or a newline at the end fails as
    // well.
    for (const auto& c : cases) EXPECT_EQ(server_tooltip_text(c.facts), c.text);
}

TEST(ServerLine, ItsTextsComeFromTheCatalogue) {
    // Holds for the rest of the test. The sentence and the time are translated, while the
    // country's name stays English: "über einen Proxy in Germany".
    LanguageScope german("de");
    Line line{facts("193.99.144.80", 160, true)};
    Harness h({.gpu = false});
    h.run_until_idle(line.frame());
    EXPECT_TRUE(holds(h.access_dump(), "label \"über einen Proxy in Germany\" value=\"etwa 160 ms (fern)\""))
        << h.access_dump();
    EXPECT_TRUE(server_tooltip_text(facts("192.0.2.7")).starts_with("Adresse: \u2066192.0.2.7\u2069\n"));
}

TEST(ServerLine, AnOutsideCdnNameCannotReorderOrFloodTheHoverText) {
    // The newline, the right-to-left override and the bell each become one space. The last two and
    // the sentence's own space make the three after "Co".
    const std::string flat = server_tooltip_text(facts(std::nullopt, {}, false, "Edge\nCo\u202e\x07"));
    EXPECT_TRUE(flat.starts_with("Edge Co   serves this file")) << flat;
    // Of 65536 letters the first 80 are kept, followed by three dots. The limit on the whole
    // length also rules out that the rest turns up later in the text.
    const std::string huge = server_tooltip_text(facts(std::nullopt, {}, false, std::string(64 * 1024, 'x')));
    EXPECT_LT(huge.size(), 400u);
    EXPECT_TRUE(huge.starts_with(std::string(80, 'x') + "... serves this file")) << huge.substr(0, 120);
}

TEST(ServerLine, ACodeWithoutFlagArtIsNamedByItsCodeWithoutAnEmptyFrame) {
    geo::GeoLoader loader;
    const geo::GeoDatabase* built_in = loader.wait();
    if (!built_in) GTEST_SKIP() << "this build has no country table";
    Line line{facts("1.32.192.1")};  // registered to the Asia-Pacific region, "AP"
    line.view = {false, built_in};
    Harness h({.gpu = false});
    h.run_until_idle(line.frame());
    EXPECT_TRUE(holds(h.access_dump(), "label \"AP\"")) << h.access_dump();
    EXPECT_EQ(images(h.shape_dump()), 0) << h.shape_dump();
    // The text starts at the line's own left edge, x 10: no room is kept for a flag that is not
    // drawn.
    EXPECT_TRUE(holds(h.shape_dump(), "text px(10,10) \"AP\"")) << "the text where the flag would be\n"
                                                                << h.shape_dump();
}

TEST(ServerLine, CountryNamesCoverTheTableAndAreEnglish) {
    EXPECT_EQ(country_name("DE"), "Germany");
    EXPECT_EQ(country_name("GB"), "United Kingdom");
    EXPECT_EQ(country_name("XK"), "Kosovo");
    EXPECT_EQ(country_name("AD"), "Andorra");
    EXPECT_EQ(country_name("ZW"), "Zimbabwe");
    EXPECT_EQ(country_name("CI"), "Côte d'Ivoire");
    // The lookup takes the table's codes exactly as written: the United Kingdom is GB, not UK, a
    // region such as EU has no name, and small letters do not match.
    EXPECT_FALSE(country_name("UK"));
    EXPECT_FALSE(country_name("EU"));
    EXPECT_FALSE(country_name(""));
    EXPECT_FALSE(country_name("de"));
    geo::GeoLoader loader;
    const geo::GeoDatabase* built_in = loader.wait();
    // A plain return and not a skip, because the names checked above need no table and have
    // already counted.
    if (!built_in) return;  // a build without the table
    // Every code of the built-in table has its name but the registries' regions and withdrawn codes.
    const std::vector<std::string_view> nameless = {"AN", "AP", "CS", "EU", "SU"};
    // The table's indices run from 1 up to and including code_count(), so the loop leaves out 0
    // and must reach the last one.
    for (std::size_t i = 1; i <= built_in->code_count(); ++i) {
        const std::string_view code = *built_in->code(i);
        // The flag sheet's cell of index i is the flag of the table's code i.
        const std::string lower{static_cast<char>(code[0] | 0x20), static_cast<char>(code[1] | 0x20)};
        // Setting bit 0x20 makes a capital ASCII letter small: D is 0x44 and d is 0x64, so DE must
        // be found as "de". The check stands before the nameless codes are passed over, because
        // they take up an index too: one left out of the sheet would shift the flags after it.
        EXPECT_EQ(flag_sheet_code(i), lower) << i;
        if (std::ranges::find(nameless, code) != nameless.end()) continue;
        EXPECT_TRUE(country_name(code)) << code;
    }
}

// Over the built-in table, whose codes order the flag sheet: the flags are the countries' own.
void check_look(float ppp, bool arabic) {
    geo::GeoLoader loader;
    const geo::GeoDatabase* built_in = loader.wait();
    // The skip returns from this helper only, which is enough as long as the call is the last
    // thing its test does.
    if (!built_in) GTEST_SKIP() << "this build has no country table";
    const testing::ArabicScope language(arabic);
    const auto frame = [built_in](Ui& root) {
        MirrorScope span(0, 400);
        const geo::GeoView view{false, built_in};
        server_location_panel(root, 10, 20, 390, facts("193.99.144.80", 31, true), "look-1", view);
        server_location_panel(root, 10, 45, 390, facts("192.168.1.10", 75), "look-2", view);
        // Ends at 200 and not 390, so this one line shows how a name fares in little room among
        // the full-width ones.
        server_location_panel(root, 10, 70, 200, facts("5.62.61.112", 400), "look-3", view);
        server_location_panel(root, 10, 95, 390, facts("2001:4860:4860::8888"), "look-4", view);
    };
    Harness h({.native_ppp = ppp, .root_size = {400, 110}});
    // The flags must be drawn before the picture is taken, or the comparison would depend on how
    // fast they were decoded.
    settle(h, frame);
    const std::string name = testing::look_name("dialogs/server_line", ppp, arabic);
    testing::expect_look(h, Context::root(), name);
}

TEST(ServerLineLook, AtOnePixelPerPoint) {
    check_look(1, false);
}
// At this scale the 25 points between two lines are 31.25 pixels, so edges fall between whole
// pixels, which the look at 1 never shows.
TEST(ServerLineLook, AtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(ServerLineLook, ArabicIsMirrored) {
    check_look(1, true);
}

}  // namespace
}  // namespace kzo::window
