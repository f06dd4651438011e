/*
 * Pins down what the rest of the program relies on in a Command: the number and name of its kind,
 * the text the log shows, the payload each kind must carry, the downloads it acts on and the
 * window it opens. The cases are tables run through free functions. Two loops go over every number
 * below kCommandKinds, so they take in a new kind without being changed.
 */
#include "app/core/view/commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace kzo::app {
namespace {

using K = CommandKind;

TEST(Command, DiscriminantsFollowTheFixedOrder) {
    EXPECT_EQ(kCommandKinds, 89u);
    // Samples along the enum: a kind inserted between two of them shifts every later number and
    // fails the next sample. None is last, at 88, which makes 89 kinds.
    const std::pair<K, int> fixed[] = {
        {K::AddUrl, 0},    {K::Exit, 8},      {K::StartQueue, 15}, {K::Export, 19},       {K::Browse, 30},
        {K::Theme, 38},    {K::Language, 49}, {K::Open, 51},       {K::LimiterOn, 57},    {K::AddMagnet, 65},
        {K::RssFeeds, 75}, {K::Extract, 78},  {K::Arrange, 83},    {K::ResetColumns, 87}, {K::None, 88}};
    for (const auto& [kind, number] : fixed) {
        EXPECT_EQ(static_cast<int>(kind), number) << command_name(kind);
    }
    std::set<std::string_view> names;
    // The cast relies on the kinds being numbered from 0 without gaps. Two kinds sharing a name
    // would leave the set smaller than the count.
    for (std::size_t i = 0; i < kCommandKinds; ++i) names.insert(command_name(static_cast<K>(i)));
    EXPECT_EQ(names.size(), kCommandKinds) << "every kind has a name of its own";
}

TEST(Command, TextualFormAsTheLogShowsIt) {
    const std::pair<Command, std::string> cases[] = {
        {Command::plain(K::Stop), "Stop"},
        {Command::plain(K::None), "None"},
        {Command::queue(K::StartQueue, 0), "StartQueue(0)"},
        {Command::toggle_column(13), "ToggleColumn(13)"},
        {Command::draw_with(model::RendererKind::Direct3d), "DrawWith(Direct3D)"},
        {Command::draw_with(model::RendererKind::OpenGl), "DrawWith(OpenGl)"},
        {Command::category(K::CategoryProps, model::CategoryKind::custom(3)), "CategoryProps(Custom(3))"},
        {Command::category(K::Browse, {model::Category::Music, 0}), "Browse(Music)"},
        {Command::arrange(std::nullopt), "Arrange(None)"},
        {Command::arrange(2), "Arrange(Some(2))"},
        {Command::list_file(K::Export, true), "Export { ef2: true }"},
        {Command::list_file(K::Import, false), "Import { ef2: false }"},
        {Command::flag(K::RssFeeds, true), "RssFeeds(true)"},
        {Command::size(K::InterfaceSize, 125), "InterfaceSize(125)"},
        {Command::theme("dark \"blue\"\\x"), R"(Theme("dark \"blue\"\\x"))"},
        {Command::help_page("line\nbreak\ttab\x01"), R"(HelpPage("line\nbreak\ttab\u{1}"))"},
        {Command::language("de"), R"(Language(Some("de")))"},
        {Command::language(std::nullopt), "Language(None)"},
        {Command::theme("Ünïcode"), "Theme(\"Ünïcode\")"},
    };
    for (const auto& [command, text] : cases) {
        EXPECT_EQ(describe(command), text);
        // These commands come from the maker functions, so this also checks that each maker stores
        // the payload type its kind asks for.
        EXPECT_TRUE(well_formed(command)) << text;
    }
}

TEST(Command, APayloadOfTheWrongKindIsNotWellFormed) {
    // Built by hand, past the makers: a queue command without its queue, then a plain one with a
    // number it has no use for.
    EXPECT_FALSE(well_formed(Command{K::StartQueue, std::monostate{}}));
    EXPECT_FALSE(well_formed(Command{K::Stop, std::size_t{1}}));
    // A number isn't enough, it must have the type that Command::size stores. Likewise a language
    // must be an optional string, since None is a choice there.
    EXPECT_FALSE(well_formed(Command{K::InterfaceSize, std::size_t{100}}));
    EXPECT_FALSE(well_formed(Command{K::Language, std::string("de")}));
    // A command made with no arguments is valid.
    EXPECT_TRUE(well_formed(Command{}));
}

// The row menu's download decides: the selection when it is in it (or none was clicked), else it alone.
TEST(CommandTargets, TheClickedRowOrTheSelectionItBelongsTo) {
    Selection three;
    // Out of order on purpose: the targets must come in the selection's order, not sorted.
    three.selected = {3, 1, 2};
    Selection one;
    one.selected = {5};
    struct Case {
        const Selection* selection;
        std::optional<std::uint64_t> clicked;
        std::vector<std::uint64_t> targets;
        std::optional<std::uint64_t> single;
    };
    const Selection none;
    // The cases point at the selections above, which must outlive them. With 3, 1 and 2 selected,
    // a click on 1 targets all three but has 1 as its single target; a click on 4 leaves the
    // selection out of both.
    const Case cases[] = {
        {&three, std::nullopt, {3, 1, 2}, std::nullopt},  // several selected: no single one
        {&three, 1, {3, 1, 2}, 1},                        // clicked inside: all of them, the clicked alone
        {&three, 4, {4}, 4},                              // clicked outside: that one
        {&one, std::nullopt, {5}, 5},                     // the only selected one
        {&none, std::nullopt, {}, std::nullopt},
        {&none, 7, {7}, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_targets(*c.selection, c.clicked), c.targets);
        EXPECT_EQ(single_target(*c.selection, c.clicked), c.single);
    }
}

// The menus hand a command to the core when the core carries it out or only opens a window for it; the
// rest their own windows serve.
TEST(CommandWindows, WhichCommandsTheCoreCarriesOut) {
    // `window` is opened by the command alone, `item_window` for a download; `core` is whether
    // handled_here takes the command.
    struct Case {
        K kind;
        std::optional<WindowKind> window;
        std::optional<WindowKind> item_window;
        bool core;
    };
    // Stop and Exit open nothing and are still the core's, so having no window doesn't decide it:
    // Export, Theme and OpenWith have none either and aren't.
    const Case cases[] = {
        {K::Stop, std::nullopt, std::nullopt, true},
        {K::Exit, std::nullopt, std::nullopt, true},
        {K::About, WindowKind::About, std::nullopt, true},
        {K::NewQueue, WindowKind::Scheduler, std::nullopt, true},
        {K::BatchClipboard, WindowKind::Batch, std::nullopt, true},
        {K::Properties, std::nullopt, WindowKind::Properties, true},
        {K::TorrentAddTrackers, std::nullopt, WindowKind::AddTrackers, true},
        {K::Export, std::nullopt, std::nullopt, false},
        {K::Theme, std::nullopt, std::nullopt, false},
        {K::OpenWith, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_of(c.kind), c.window) << command_name(c.kind);
        EXPECT_EQ(item_window_of(c.kind), c.item_window) << command_name(c.kind);
        EXPECT_EQ(handled_here(c.kind), c.core) << command_name(c.kind);
    }
    // Goes over all kinds, not just the cases above: none may have both sorts of window.
    for (std::size_t i = 0; i < kCommandKinds; ++i) {
        const K kind = static_cast<K>(i);
        EXPECT_FALSE(window_of(kind) && item_window_of(kind)) << command_name(kind) << " opens one window";
    }
}

}  // namespace
}  // namespace kzo::app
