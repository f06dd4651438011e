// A language choice left for the first text: read then and once, or dropped when a language comes first.
// The active language is process-wide and set once, so each case runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"

namespace kzo::i18n {
namespace {

// Exits with `code` unless `holds`.
void require(bool holds, int code) {
    if (!holds) std::exit(code);
}

TEST(FirstLanguage, TheChoiceIsReadOnlyOnceTheFirstTextIsAskedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int reads = 0;
            choose_language_when_first_needed([&reads] {
                ++reads;
                return std::optional<std::string>("de");
            });
            require(reads == 0, 2);
            (void)translate("File");
            require(reads == 1, 3);
            require(active_language_code() == "de", 4);
            (void)translate("Save");
            require(reads == 1, 5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FirstLanguage, ALanguageMadeActiveFirstDropsTheChoiceUnread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int reads = 0;
            choose_language_when_first_needed([&reads] {
                ++reads;
                return std::optional<std::string>("de");
            });
            apply_language_choice("fr");
            (void)translate("File");
            require(active_language_code() == "fr", 2);
            require(reads == 0, 3);
            // Too late once a language is active.
            choose_language_when_first_needed([&reads] {
                ++reads;
                return std::optional<std::string>("de");
            });
            (void)translate("File");
            require(reads == 0 && active_language_code() == "fr", 4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FirstLanguage, NoStoredChoiceFollowsTheSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("LANGUAGE", "", 1);
            ::setenv("LC_ALL", "de_DE.UTF-8", 1);
            ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
            ::setenv("LANG", "de_DE.UTF-8", 1);
            choose_language_when_first_needed([] { return std::optional<std::string>(); });
            require(active_language_code() == "de", 2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kzo::i18n
