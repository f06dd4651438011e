#pragma once
// The process-wide table of interface languages: English (the source texts), the pseudo-locale, then the
// bundle's languages, each with its catalogue texts, plural rules and fallback chain.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalogue.hpp"
#include "i18n/plural_rules.hpp"
#include "i18n/translation_bundle.hpp"

namespace kzo::i18n {

inline constexpr std::size_t kEnglishIndex = 0;
inline constexpr std::size_t kPseudoIndex = 1;
inline constexpr std::string_view kEnglishCode = "en";
inline constexpr std::string_view kPseudoCode = "pseudo";

class LanguageRecord {
  public:
    LanguageRecord(std::string code, std::string_view common, std::string_view app,
                   std::optional<PluralRules> rules, bool embedded);
    LanguageRecord(const LanguageRecord&) = delete;
    LanguageRecord& operator=(const LanguageRecord&) = delete;

    std::string code;  // lower case
    // Table indices whose catalogues answer for this language, most specific first; empty for "en" and
    // "pseudo".
    std::vector<std::size_t> fallback_chain;
    std::string_view common_text;
    std::string_view app_text;
    std::optional<PluralRules> plural_rules;
    std::vector<PluralCategory> form_list;  // empty without rules
    std::size_t form_count = 1;
    bool embedded = false;

  private:
    friend const Catalogue& load_catalogue(const LanguageRecord& record);
    friend std::optional<std::string_view> language_name(const LanguageRecord& record);

    mutable std::once_flag catalogue_once_;
    mutable Catalogue catalogue_;
    mutable std::once_flag name_once_;
    mutable std::optional<std::string> name_;
};

class LanguageTable {
  public:
    // Builds a table from bundle texts (which must outlive it). Refused and rule-less languages add a
    // message each ("{code}: reserved or embedded twice; skipped", "{code}: no plural rules; plurals show in
    // English") in the order made.
    static std::unique_ptr<const LanguageTable> build(const std::vector<BundleText>& texts,
                                                      std::vector<std::string>& messages);

    std::size_t size() const { return records_.size(); }
    const LanguageRecord& operator[](std::size_t index) const { return records_[index]; }
    // Null when the index is not below size().
    const LanguageRecord* get(std::size_t index) const {
        return index < records_.size() ? &records_[index] : nullptr;
    }
    // The code of the language at the index, "en" beyond the table.
    std::string_view code_of(std::size_t index) const;

  private:
    LanguageTable() = default;
    std::deque<LanguageRecord> records_;
};

// The table of the embedded bundle, built once on first use (its messages go to the log sink as
// "translations: {message}"); never destroyed.
const LanguageTable& language_table();

// The language's catalogue, read on first need (its rejected rows logged as warnings
// "translation catalog: {problem}; row skipped" with the target plimb_i18n) and kept.
const Catalogue& load_catalogue(const LanguageRecord& record);

// The language's own name from its "@id" row, found on first need and kept.
std::optional<std::string_view> language_name(const LanguageRecord& record);

}  // namespace kzo::i18n
