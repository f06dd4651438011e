#include "i18n/active_language.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "i18n/negotiation.hpp"
#include "i18n/regional_settings.hpp"

namespace kzo::i18n {

namespace {

std::shared_mutex& active_mutex() {
    // Process-wide: the interface has one language.
    static std::shared_mutex m;
    return m;
}

std::optional<std::size_t>& active_slot() {
    // Process-wide with its lock above: the interface's one language.
    static std::optional<std::size_t> slot;
    return slot;
}

// The choice a first text reads. The lock is held while it runs, so no other thread takes the system
// language meanwhile; it is recursive so that the choice itself may ask for a text (it then gets the system
// language, and the choice's own replaces it when the choice returns).
std::recursive_mutex& first_choice_mutex() {
    // Process-wide: the first text's choice of language is the process's.
    static std::recursive_mutex m;
    return m;
}

std::function<std::optional<std::string>()>& first_choice() {
    // Process-wide with its lock above.
    static std::function<std::optional<std::string>()> choice;
    return choice;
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
        const std::lock_guard choice_lock(first_choice_mutex());
        first_choice() = nullptr;
    }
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

namespace {
std::optional<std::size_t> active_index() {
    std::shared_lock lock(active_mutex());
    return active_slot();
}
}  // namespace

std::size_t language_index() {
    if (auto index = active_index()) return *index;
    const std::lock_guard choice_lock(first_choice_mutex());
    // Another thread may have chosen while this one waited.
    if (auto index = active_index()) return *index;
    if (std::function<std::optional<std::string>()> choice = std::exchange(first_choice(), nullptr)) {
        const std::optional<std::string> code = choice();
        apply_language_choice(code ? std::optional<std::string_view>(*code) : std::nullopt);
    } else {
        set_active_language(system_language_index());
    }
    return active_index().value_or(kEnglishIndex);
}

void choose_language_when_first_needed(std::function<std::optional<std::string>()> choice) {
    const std::lock_guard choice_lock(first_choice_mutex());
    std::unique_lock lock(active_mutex());
    if (!active_slot()) first_choice() = std::move(choice);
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
