#include "model/builtin_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/regional.hpp"

using namespace kzo;

namespace {

std::vector<std::string> words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(BuiltinLists, AutoTypesAreSortedUpperCaseAndSingleSpaced) {
    auto types = words(model::kBuiltinAutoTypes);
    EXPECT_EQ(types.size(), 291u);
    EXPECT_EQ(model::kBuiltinAutoTypes.size(), 1323u);
    EXPECT_EQ(
        std::count_if(types.begin(), types.end(), [](const std::string& w) { return w.ends_with('*'); }), 12);
    EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
    EXPECT_EQ(std::set<std::string>(types.begin(), types.end()).size(), types.size());
    for (const std::string& w : types)
        for (char c : w) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << w;
    EXPECT_EQ(model::kBuiltinAutoTypes.find("  "), std::string_view::npos);
    EXPECT_TRUE(model::kBuiltinAutoTypes.starts_with("00* 3DM 3DS 3GP 3MF 7Z AAB AAC"));
}

TEST(BuiltinLists, AutoTypesHoldEveryEntryOfTheNewestOldList) {
    auto current = words(model::kBuiltinAutoTypes);
    std::set<std::string> all(current.begin(), current.end());
    for (const std::string& w : words(ipc::kThirdDefaultTypeList)) EXPECT_TRUE(all.contains(w)) << w;
    EXPECT_EQ(words(ipc::kFirstDefaultTypeList).size(), 53u);
    EXPECT_EQ(words(ipc::kSecondDefaultTypeList).size(), 54u);
    EXPECT_EQ(words(ipc::kThirdDefaultTypeList).size(), 71u);
}

TEST(BuiltinLists, ExcludedSitesAreSixHostPatterns) {
    auto sites = words(model::kBuiltinExcludedSites);
    ASSERT_EQ(sites.size(), 6u);
    EXPECT_EQ(model::kBuiltinExcludedSites.size(), 131u);
    EXPECT_EQ(
        std::count_if(sites.begin(), sites.end(), [](const std::string& s) { return s.starts_with("*."); }),
        3);
    for (const std::string& s : sites) EXPECT_EQ(s.find("://"), std::string::npos) << s;
}

TEST(BuiltinLists, UpgradeAddsMissingBrowsersAndReplacesOldTypeLists) {
    model::Settings s;
    s.browsers = {{"Opera", false}, {"My Browser", true}};
    // The second old list in lower case, another order, with a repeat.
    std::string old(ipc::kSecondDefaultTypeList);
    for (char& c : old) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.auto_types = "zip  " + old;
    model::upgrade_builtin_lists(s);
    EXPECT_EQ(s.auto_types, model::kBuiltinAutoTypes);
    ASSERT_EQ(s.browsers.size(), 13u);
    EXPECT_EQ(s.browsers[0], (model::NamedSwitch{"Opera", false}));
    EXPECT_EQ(s.browsers[1], (model::NamedSwitch{"My Browser", true}));
    EXPECT_EQ(s.browsers[2], (model::NamedSwitch{"Apple Safari", true}));

    // One entry left out: the user's own list, kept.
    std::string edited(ipc::kSecondDefaultTypeList);
    edited.erase(edited.find("WMV "), 4);
    s.auto_types = edited;
    model::upgrade_builtin_lists(s);
    EXPECT_EQ(s.auto_types, edited);
}

TEST(Regional, FromFormats) {
    struct Case {
        std::string_view date, time;
        std::optional<std::uint8_t> first;
        model::DateOrder order;
        bool clock24;
        std::uint8_t week_start;
    };
    const Case cases[] = {
        {"%d/%m/%Y", "%H:%M:%S", 1, model::DateOrder::Dmy, true, 1},
        {"%m/%d/%Y", "%I:%M:%S %p", 0, model::DateOrder::Mdy, false, 0},
        {"%Y-%m-%d", "%T", 6, model::DateOrder::Ymd, true, 6},
        {"%D", "%r", std::nullopt, model::DateOrder::Mdy, false, 1},
        {"%F", "%R", 8, model::DateOrder::Ymd, true, 1},
        {"%e.%m.%y", "%k:%M", 1, model::DateOrder::Dmy, true, 1},
        {"%Y年%m月%d日", "%H時%M分", 0, model::DateOrder::Ymd, true, 0},
        {"%b %e, %Y", "%l:%M %p", 0, model::DateOrder::Mdy, false, 0},
    };
    for (const Case& c : cases) {
        model::Regional r = model::regional_from_formats(c.date, c.time, c.first);
        EXPECT_FALSE(r.custom);
        EXPECT_EQ(r.order, c.order) << c.date;
        EXPECT_EQ(r.clock24, c.clock24) << c.time;
        EXPECT_EQ(r.week_start, c.week_start) << c.date;
    }
}

TEST(Regional, FromLocaleNames) {
    auto us = model::regional_from_locale_name("en_US.UTF-8");
    EXPECT_EQ(us.order, model::DateOrder::Mdy);
    EXPECT_FALSE(us.clock24);
    EXPECT_EQ(us.week_start, 0u);
    auto de = model::regional_from_locale_name("de_DE@euro");
    EXPECT_EQ(de.order, model::DateOrder::Dmy);
    EXPECT_TRUE(de.clock24);
    EXPECT_EQ(de.week_start, 1u);
    EXPECT_EQ(model::regional_from_locale_name("ja_JP").order, model::DateOrder::Ymd);
    EXPECT_EQ(model::regional_from_locale_name("ar_SA").week_start, 6u);
}

// The C locale writes dates month first with a 24-hour clock; a locale the system lacks falls back
// to what its name implies.
TEST(Regional, FromTheEnvironmentsLocale) {
    ::setenv("LC_ALL", "C", 1);
    auto c = model::regional_from_locale();
    EXPECT_EQ(c.order, model::DateOrder::Mdy);
    EXPECT_TRUE(c.clock24);
    EXPECT_LT(c.week_start, 7u);
    ::setenv("LC_ALL", "xx_US.NOPE", 1);
    auto missing = model::regional_from_locale();
    EXPECT_EQ(missing.order, model::DateOrder::Mdy);
    EXPECT_FALSE(missing.clock24);
    ::unsetenv("LC_ALL");
}

}  // namespace
