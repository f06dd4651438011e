#pragma once
// Plural categories and a language's plural rules: the CLDR rules (from ICU's data) held in our own form and
// evaluated exactly for any 64-bit count.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::i18n {

// The codes are the order of the forms in a "@plural" row.
enum class PluralCategory : std::uint8_t { Zero = 0, One = 1, Two = 2, Few = 3, Many = 4, Other = 5 };

std::string_view plural_category_name(PluralCategory category);
std::optional<PluralCategory> plural_category_from_name(std::string_view name);

// One relation of a rule: operand [mod m] [not] in ranges.
struct PluralRelation {
    char operand = 'n';         // n, i, v, w, f, t, c or e
    std::uint64_t modulus = 0;  // 0: no "mod"
    bool negated = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // inclusive
};
// "or" of "and" groups of relations.
using PluralCondition = std::vector<std::vector<PluralRelation>>;

struct PluralRules {
    // Rules for zero, one, two, few and many, by category code; other has none, it is what remains.
    std::array<std::optional<PluralCondition>, 5> conditions;
    // The rule texts as read, for messages and tests.
    std::array<std::string, 5> texts;
};

// Reads a rule description "one: i = 1 and v = 0; few: ...; other: " (samples after "@" are ignored).
// None when the description is malformed.
std::optional<PluralRules> parse_plural_rules(std::string_view description);

// The category of an integer count: the first of zero, one, two, few, many whose rule holds, else other.
// For an integer n = i = the count and v = w = f = t = c = e = 0. No rules: other.
PluralCategory plural_category(const PluralRules& rules, std::uint64_t n);
PluralCategory plural_category(const std::optional<PluralRules>& rules, std::uint64_t n);

// The distinct categories the rules give for 0 to 1000, in code order: the forms of a "@plural" row.
std::vector<PluralCategory> plural_form_list(const PluralRules& rules);

// The rules of a catalogue's language code ("de", "pt-br", "zh-hans"): the CLDR rules of its language
// subtag, "pt" without region "br" taking those of pt-PT. None when the code is not a language identifier or
// the plural data does not cover its language.
std::optional<PluralRules> plural_rules_for_code(std::string_view code);
// Whether ICU's plural data covers the code's language, without reading the rules.
bool has_plural_rules_for_code(std::string_view code);

// Number of "@plural" forms a language with these rules writes: the form list's length, 1 without rules.
std::size_t plural_form_count(const std::optional<PluralRules>& rules);

}  // namespace kzo::i18n
