// The process-wide values are shared by every thread: readers must always see a whole language and a whole
// number format while another thread switches them.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/tests/test_support.hpp"
#include "i18n/translate.hpp"

namespace kzo::i18n {
namespace {

TEST(SharedState, ReadersSeeWholeLanguagesWhileTheLanguageChanges) {
    const LanguageTable& table = language_table();
    const std::size_t german = *testing::find_code(table, "de");
    const std::size_t french = *testing::find_code(table, "fr");
    const std::set<std::string> usage = {"Usage: {program} [--version]", "Aufruf: {program} [--version]",
                                         "Utilisation\u00A0: {program} [--version]"};
    // The language and the number format are read one after the other, so a text may pair the language of
    // one switch with the number format of the next; it is never torn.
    const std::set<std::string> sizes = {"1.50 KB", "\u20661,50\u2069 KB", "\u20661,50\u2069 Ko",
                                         "\u20661.50\u2069 KB", "\u20661.50\u2069 Ko"};

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                if (!usage.contains(std::string(translate("Usage: {program} [--version]")))) ++bad;
                if (!sizes.contains(format_size(1536))) ++bad;
                (void)plural_text(1234, "{n} file", "{n} files");
            }
        });
    }
    for (int i = 0; i < 300; ++i)
        set_active_language(i % 3 == 0 ? kEnglishIndex : i % 3 == 1 ? german : french);
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(bad.load(), 0);
    set_active_language(kEnglishIndex);
}

}  // namespace
}  // namespace kzo::i18n
