/*
 * Pins down three things about commands: the number of each kind tested, the text that describe
 * gives, and which payload type a kind accepts. None of it needs a core.
 */
#include "app/core/commands/command.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kzo::app {
namespace {

using K = CommandKind;

TEST(Command, DiscriminantsFollowTheFixedOrder) {
    EXPECT_EQ(kCommandKinds, 89u);
    // Samples spread over the enum: a kind inserted or removed in the middle shifts the later
    // numbers and fails here. None at 88 with a count of 89 fixes the end.
    const std::pair<K, int> fixed[] = {
        {K::AddUrl, 0},    {K::Exit, 8},      {K::StartQueue, 15}, {K::Export, 19},       {K::Browse, 30},
        {K::Theme, 38},    {K::Language, 49}, {K::Open, 51},       {K::LimiterOn, 57},    {K::AddMagnet, 65},
        {K::RssFeeds, 75}, {K::Extract, 78},  {K::Arrange, 83},    {K::ResetColumns, 87}, {K::None, 88}};
    for (const auto& [kind, number] : fixed) {
        EXPECT_EQ(static_cast<int>(kind), number) << command_name(kind);
    }
    // A set drops repeats, so its size reaches the count only when no two kinds share a name. The
    // loop relies on the kinds running from 0 without gaps.
    std::set<std::string_view> names;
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
        // What the factory functions build must also pass the payload check.
        EXPECT_TRUE(well_formed(command)) << text;
    }
}

TEST(Command, APayloadOfTheWrongKindIsNotWellFormed) {
    EXPECT_FALSE(well_formed(Command{K::StartQueue, std::monostate{}}));
    EXPECT_FALSE(well_formed(Command{K::Stop, std::size_t{1}}));
    // A number of the right size is not enough: the payload must be of the type that Command::size
    // stores, which is not std::size_t.
    EXPECT_FALSE(well_formed(Command{K::InterfaceSize, std::size_t{100}}));
    // Language can be absent, so its payload is an optional text and a bare string is refused.
    EXPECT_FALSE(well_formed(Command{K::Language, std::string("de")}));
    EXPECT_TRUE(well_formed(Command{}));
}

}  // namespace
}  // namespace kzo::app
