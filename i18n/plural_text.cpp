#include "i18n/plural_text.hpp"

#include <algorithm>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::i18n {

namespace {

// The form at `position` of a "|"-separated translation; none when it has fewer forms.
std::optional<std::string_view> form_at(std::string_view forms, std::size_t position) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < position; ++k) {
        std::size_t bar = forms.find('|', start);
        if (bar == std::string_view::npos) return std::nullopt;
        start = bar + 1;
    }
    return forms.substr(start, forms.find('|', start) - start);
}

std::optional<std::string_view> catalogue_form(const LanguageTable& table, std::size_t language,
                                               std::string_view key, std::uint64_t n) {
    const LanguageRecord* record = table.get(language);
    if (!record) return std::nullopt;
    for (std::size_t index : record->fallback_chain) {
        const LanguageRecord* chain = table.get(index);
        if (!chain || !chain->plurals().rules) continue;
        const Catalogue& catalogue = load_catalogue(*chain);
        if (catalogue.empty()) continue;
        auto row = catalogue.find(kPluralContext, key);
        if (!row) continue;
        const std::vector<PluralCategory>& forms = chain->plurals().list;
        PluralCategory category = plural_category(*chain->plurals().rules, n);
        auto at = std::find(forms.begin(), forms.end(), category);
        if (at == forms.end()) at = std::find(forms.begin(), forms.end(), PluralCategory::Few);
        if (at == forms.end()) at = forms.empty() ? forms.end() : forms.end() - 1;
        if (at == forms.end()) continue;
        if (auto form = form_at(*row, static_cast<std::size_t>(at - forms.begin()))) return form;
    }
    return std::nullopt;
}

}  // namespace

std::string plural_text(const TextContext& context, std::uint64_t n, std::string_view one,
                        std::string_view other) {
    static const NumberFormat kPlain;
    const NumberFormat& format = context.format ? *context.format : kPlain;
    std::string number = format_integer(format, n);

    std::string key;
    key.reserve(one.size() + other.size() + 1);
    key.append(one).append("|").append(other);
    tell_watcher(kPluralContext, key);

    std::optional<std::string_view> form;
    if (context.table) form = catalogue_form(*context.table, context.language, key, n);
    std::string_view chosen = form ? *form : (n == 1 ? one : other);

    std::string isolated = isolate_text(kLri, number);
    std::string text = format_named(chosen, {{"n", isolated}});
    if (context.language == kPseudoIndex) return pseudo_rewrite(text);
    return text;
}

std::string plural_text(std::uint64_t n, std::string_view one, std::string_view other) {
    return plural_text(active_text_context(), n, one, other);
}

}  // namespace kzo::i18n
