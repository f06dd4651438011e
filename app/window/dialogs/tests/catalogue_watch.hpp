#pragma once
// Every text a window asks the catalogue for while a test drives it, and the ones a shipped language has
// no row for. A window's own data (file names, titles, addresses) passes through the catalogue too; the
// test names those texts, which are no captions:
//
//   CatalogueWatch watch;
//   ... drive the window's scenes ...
//   EXPECT_EQ(watch.missing({"Show", "e01.mkv"}), "");

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"

namespace kzo::window::testing {

class CatalogueWatch {
  public:
    CatalogueWatch() {
        i18n::watch_translations([this](std::string_view context, std::string_view text) {
            const std::lock_guard lock(mutex_);
            asked_.emplace(context, text);
        });
    }
    ~CatalogueWatch() { i18n::watch_translations({}); }
    CatalogueWatch(const CatalogueWatch&) = delete;
    CatalogueWatch& operator=(const CatalogueWatch&) = delete;

    std::size_t asked() {
        const std::lock_guard lock(mutex_);
        return asked_.size();
    }
    // A line "<language>: <text>" for each shipped language without a row for an asked text; `data` is
    // left out, and so is a text without a letter.
    std::string missing(const std::set<std::string>& data) {
        const std::lock_guard lock(mutex_);
        std::string out;
        const i18n::LanguageTable& table = i18n::language_table();
        for (std::size_t lang = 0; lang < table.size(); ++lang) {
            const i18n::LanguageRecord* record = table.get(lang);
            // A language offered without a catalogue shows English by design.
            if (table.code_of(lang) == "en" || table.code_of(lang) == "pseudo" || !record ||
                record->app_text().empty())
                continue;
            for (const auto& [context, text] : asked_) {
                const bool words = std::ranges::any_of(
                    text, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
                if (!words || data.contains(text)) continue;
                const i18n::LookupKey keys[] = {{context, text}, {{}, text}};
                if (!i18n::lookup_translation(table, lang, keys))
                    out += std::string(table.code_of(lang)) + ": " + text + "\n";
            }
        }
        return out;
    }

  private:
    std::mutex mutex_;
    std::set<std::pair<std::string, std::string>> asked_;
};

}  // namespace kzo::window::testing
