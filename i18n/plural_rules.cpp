#include "i18n/plural_rules.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <set>

#include "i18n/icu_formatting.hpp"

namespace kzo::i18n {

namespace {

constexpr std::array<std::string_view, 6> kCategoryNames = {"zero", "one", "two", "few", "many", "other"};

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A small tokenizer for rule conditions.
class RuleReader {
  public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    std::optional<PluralCondition> condition() {
        PluralCondition result;
        skip_space();
        if (at_end()) return result;  // an empty rule (only "other" may have one)
        while (true) {
            std::vector<PluralRelation> group;
            while (true) {
                auto relation = read_relation();
                if (!relation) return std::nullopt;
                group.push_back(std::move(*relation));
                if (!take_word("and")) break;
            }
            result.push_back(std::move(group));
            if (!take_word("or")) break;
        }
        skip_space();
        if (!at_end()) return std::nullopt;
        return result;
    }

  private:
    bool at_end() const { return pos_ >= text_.size(); }
    void skip_space() {
        while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
    }
    std::string_view peek_word() {
        skip_space();
        std::size_t end = pos_;
        while (end < text_.size() && is_alpha(text_[end])) ++end;
        return text_.substr(pos_, end - pos_);
    }
    bool take_word(std::string_view word) {
        if (peek_word() != word) return false;
        pos_ += word.size();
        return true;
    }
    bool take_symbol(std::string_view symbol) {
        skip_space();
        if (!text_.substr(pos_).starts_with(symbol)) return false;
        pos_ += symbol.size();
        return true;
    }
    std::optional<std::uint64_t> number() {
        skip_space();
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), value);
        if (error != std::errc()) return std::nullopt;
        pos_ = static_cast<std::size_t>(end - text_.data());
        return value;
    }
    bool range_list(PluralRelation& relation) {
        do {
            auto low = number();
            if (!low) return false;
            std::uint64_t high = *low;
            if (take_symbol("..")) {
                auto h = number();
                if (!h || *h < *low) return false;
                high = *h;
            }
            relation.ranges.emplace_back(*low, high);
        } while (take_symbol(","));
        return true;
    }
    std::optional<PluralRelation> read_relation() {
        PluralRelation relation;
        std::string_view operand = peek_word();
        if (operand.size() != 1 || std::string_view("nivwftce").find(operand[0]) == std::string_view::npos) {
            return std::nullopt;
        }
        relation.operand = operand[0];
        pos_ += 1;
        if (take_word("mod") || take_symbol("%")) {
            auto m = number();
            if (!m || *m == 0) return std::nullopt;
            relation.modulus = *m;
        }
        if (take_word("is")) {
            relation.negated = take_word("not");
            auto value = number();
            if (!value) return std::nullopt;
            relation.ranges.emplace_back(*value, *value);
            return relation;
        }
        if (take_symbol("!=")) {
            relation.negated = true;
        } else if (take_symbol("=")) {
            relation.negated = false;
        } else {
            relation.negated = take_word("not");
            if (!take_word("in") && !take_word("within")) return std::nullopt;
        }
        if (!range_list(relation)) return std::nullopt;
        return relation;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool holds(const PluralRelation& relation, std::uint64_t n) {
    std::uint64_t value = (relation.operand == 'n' || relation.operand == 'i') ? n : 0;
    if (relation.modulus != 0) value %= relation.modulus;
    bool in = std::any_of(relation.ranges.begin(), relation.ranges.end(),
                          [&](const auto& r) { return value >= r.first && value <= r.second; });
    return in != relation.negated;
}

bool holds(const PluralCondition& condition, std::uint64_t n) {
    return std::any_of(condition.begin(), condition.end(), [&](const std::vector<PluralRelation>& group) {
        return std::all_of(group.begin(), group.end(), [&](const PluralRelation& r) { return holds(r, n); });
    });
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Unicode language identifier: language (2-3 or 5-8 letters, or "root"), then an optional script, an
// optional region and variants, separated by "-" or "_". Returns the lower-cased language and region.
struct LanguageId {
    std::string language;
    std::string region;
};

std::optional<LanguageId> read_language_id(std::string_view code) {
    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= code.size(); ++i) {
        if (i == code.size() || code[i] == '-' || code[i] == '_') {
            subtags.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    auto all = [](std::string_view s, auto pred) { return std::all_of(s.begin(), s.end(), pred); };
    auto alpha = [&](std::string_view s) { return all(s, is_alpha); };
    auto alnum = [&](std::string_view s) {
        return all(s, [](char c) { return is_alpha(c) || is_digit(c); });
    };
    std::string_view language = subtags[0];
    if (!alpha(language) ||
        !((language.size() >= 2 && language.size() <= 3) || (language.size() >= 5 && language.size() <= 8))) {
        return std::nullopt;
    }
    LanguageId id{ascii_lower(language), {}};
    std::size_t k = 1;
    if (k < subtags.size() && subtags[k].size() == 4 && alpha(subtags[k])) ++k;
    if (k < subtags.size() && ((subtags[k].size() == 2 && alpha(subtags[k])) ||
                               (subtags[k].size() == 3 && all(subtags[k], is_digit)))) {
        id.region = ascii_lower(subtags[k]);
        ++k;
    }
    for (; k < subtags.size(); ++k) {
        std::string_view v = subtags[k];
        bool variant = alnum(v) && ((v.size() >= 5 && v.size() <= 8) || (v.size() == 4 && is_digit(v[0])));
        if (!variant) return std::nullopt;
    }
    return id;
}

// The language subtags that ICU's plural data covers.
const std::set<std::string>& covered_languages() {
    static const std::set<std::string> languages = icu_formatting().plural_languages();
    return languages;
}

}  // namespace

std::string_view plural_category_name(PluralCategory category) {
    return kCategoryNames[static_cast<std::size_t>(category)];
}

std::optional<PluralCategory> plural_category_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
        if (kCategoryNames[i] == name) return static_cast<PluralCategory>(i);
    }
    return std::nullopt;
}

std::optional<PluralRules> parse_plural_rules(std::string_view description) {
    PluralRules rules;
    std::size_t start = 0;
    while (start <= description.size()) {
        std::size_t end = description.find(';', start);
        if (end == std::string_view::npos) end = description.size();
        std::string_view rule = trim_ascii(description.substr(start, end - start));
        start = end + 1;
        if (rule.empty()) continue;
        std::size_t colon = rule.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        auto category = plural_category_from_name(trim_ascii(rule.substr(0, colon)));
        if (!category) return std::nullopt;
        std::string_view body = rule.substr(colon + 1);
        if (std::size_t at = body.find('@'); at != std::string_view::npos) body = body.substr(0, at);
        body = trim_ascii(body);
        auto condition = RuleReader(body).condition();
        if (!condition) return std::nullopt;
        if (*category == PluralCategory::Other) continue;
        if (condition->empty()) return std::nullopt;  // only other may be unconditional
        auto slot = static_cast<std::size_t>(*category);
        rules.conditions[slot] = std::move(*condition);
        rules.texts[slot] = std::string(body);
    }
    return rules;
}

PluralCategory plural_category(const PluralRules& rules, std::uint64_t n) {
    for (std::size_t slot = 0; slot < rules.conditions.size(); ++slot) {
        if (rules.conditions[slot] && holds(*rules.conditions[slot], n))
            return static_cast<PluralCategory>(slot);
    }
    return PluralCategory::Other;
}

PluralCategory plural_category(const std::optional<PluralRules>& rules, std::uint64_t n) {
    return rules ? plural_category(*rules, n) : PluralCategory::Other;
}

std::vector<PluralCategory> plural_form_list(const PluralRules& rules) {
    std::array<bool, 6> seen{};
    for (std::uint64_t n = 0; n <= 1000; ++n)
        seen[static_cast<std::size_t>(plural_category(rules, n))] = true;
    std::vector<PluralCategory> forms;
    for (std::size_t code = 0; code < seen.size(); ++code) {
        if (seen[code]) forms.push_back(static_cast<PluralCategory>(code));
    }
    return forms;
}

std::size_t plural_form_count(const std::optional<PluralRules>& rules) {
    return rules ? plural_form_list(*rules).size() : 1;
}

bool has_plural_rules_for_code(std::string_view code) {
    auto id = read_language_id(code);
    return id && covered_languages().contains(id->language);
}

std::optional<PluralRules> plural_rules_for_code(std::string_view code) {
    auto id = read_language_id(code);
    if (!id || !covered_languages().contains(id->language)) return std::nullopt;
    // Portuguese outside Brazil counts 0 as plural (the pt-PT rules); ICU's "pt" is the Brazilian set.
    const auto description =
        icu_formatting().plural_rules(id->language, id->language == "pt" && id->region != "br");
    if (!description) return std::nullopt;
    return parse_plural_rules(*description);
}

}  // namespace kzo::i18n
