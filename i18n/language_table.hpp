#pragma once
// The process-wide table of interface languages: English (the source texts), the pseudo-locale, then the
// bundle's languages, each with its catalogue texts, plural rules and fallback chain.

#include <cstddef>
#include <deque>
#include <functional>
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

// What a language's plural rules give: the rules, the categories they use in order, and how many forms a
// catalogue row holds.
struct PluralForms {
    std::optional<PluralRules> rules;
    std::vector<PluralCategory> list;  // empty without rules
    std::size_t count = 1;
};

class LanguageRecord {
  public:
    // The app text is `app`, or, when a source is given, what it gives on first need. Only a record made
    // with_rules has plural rules.
    LanguageRecord(std::string code, std::string_view common, std::string_view app, bool with_rules,
                   bool embedded, std::function<std::string_view()> app_source = {});
    LanguageRecord(const LanguageRecord&) = delete;
    LanguageRecord& operator=(const LanguageRecord&) = delete;

    std::string code;  // lower case
    // Table indices whose catalogues answer for this language, most specific first; empty for "en" and
    // "pseudo".
    std::vector<std::size_t> fallback_chain;
    bool embedded = false;

    std::string_view common_text() const { return common_; }
    std::string_view app_text() const;
    // Worked out on first need: a table holds many languages, and a process speaks one.
    const PluralForms& plurals() const;

  private:
    friend const Catalogue& load_catalogue(const LanguageRecord& record);
    friend std::optional<std::string_view> language_name(const LanguageRecord& record);

    std::string_view common_;
    bool with_rules_ = false;
    std::function<std::string_view()> app_source_;
    mutable std::once_flag app_once_;
    mutable std::string_view app_;
    mutable std::once_flag plurals_once_;
    mutable PluralForms plurals_;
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
    // The same from the embedded bundle's index: its text is unpacked when a language first needs it.
    static std::unique_ptr<const LanguageTable> build_embedded(std::vector<std::string>& messages);

    std::size_t size() const { return records_.size(); }
    const LanguageRecord& operator[](std::size_t index) const { return records_[index]; }
    // Null when the index is not below size().
    const LanguageRecord* get(std::size_t index) const {
        return index < records_.size() ? &records_[index] : nullptr;
    }
    // The code of the language at the index, "en" beyond the table.
    std::string_view code_of(std::size_t index) const;

  private:
    struct Entry {
        std::string code;
        std::string_view text;
        std::function<std::string_view()> source;
    };
    static std::unique_ptr<const LanguageTable> build_from(std::vector<Entry> entries,
                                                           std::vector<std::string>& messages,
                                                           bool check_rules);

    LanguageTable() = default;
    std::deque<LanguageRecord> records_;
};

// The table of the embedded bundle, built once on first use (its messages go to the log sink as
// "translations: {message}"); never destroyed.
const LanguageTable& language_table();

// For the programs whose error output is for what went wrong (the window, the server): the notes go
// there, and the table's build also names each language without plural rules, which loads the rules'
// data. Call before the table is first used; elsewhere that data loads only when a language's plurals do.
void say_table_notes_on_error_output();

// The language's catalogue, read on first need (its rejected rows logged as warnings
// "translation catalog: {problem}; row skipped" with the target plimb_i18n) and kept.
const Catalogue& load_catalogue(const LanguageRecord& record);

// The language's own name from its "@id" row, found on first need and kept.
std::optional<std::string_view> language_name(const LanguageRecord& record);

}  // namespace kzo::i18n
