#include "i18n/active_language.hpp"

#include <mutex>
#include <shared_mutex>

#include "i18n/negotiation.hpp"
#include "i18n/regional_settings.hpp"

namespace kzo::i18n {

namespace {

std::shared_mutex& active_mutex() {
    static std::shared_mutex m;
    return m;
}

std::optional<std::size_t>& active_slot() {
    static std::optional<std::size_t> slot;
    return slot;
}

std::string primary_subtag(std::string_view tag) {
    std::string out(tag.substr(0, tag.find_first_of("-_")));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

void set_active_language(std::size_t index) {
    {
        std::unique_lock lock(active_mutex());
        active_slot() = index;
    }
    std::string_view code = language_table().code_of(index);
    LocaleSettings regional = read_regional_settings();
    LocaleSettings settings = primary_subtag(regional.locale_tag) == primary_subtag(code)
                                  ? regional
                                  : locale_settings_from_name(code);
    use_number_format_of(std::move(settings));
}

std::size_t language_index() {
    {
        std::shared_lock lock(active_mutex());
        if (active_slot()) return *active_slot();
    }
    // Two threads may both get here; they store the same index.
    std::size_t index = system_language_index();
    set_active_language(index);
    return index;
}

std::string_view active_language_code() {
    return language_table().code_of(language_index());
}

void apply_language_choice(std::optional<std::string_view> code) {
    std::optional<std::size_t> index;
    if (code) index = match_language_tag(language_table(), *code);
    set_active_language(index ? *index : system_language_index());
}

bool active_language_is_right_to_left() {
    const LanguageTable& table = language_table();
    return parse_language_tag(table, table.size(), language_index());
}

TextContext active_text_context() {
    TextContext context;
    context.table = &language_table();
    context.language = language_index();
    context.format = number_formatter();
    return context;
}

}  // namespace kzo::i18n
