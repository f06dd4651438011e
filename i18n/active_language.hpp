#pragma once
// The active interface language (process-wide, behind a reader-writer lock) and the number format that
// follows it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/language_table.hpp"
#include "i18n/number_format.hpp"

namespace kzo::i18n {

// The active language's index; the first call without a choice takes the system language.
std::size_t language_index();

// Makes the language at the index active and rebuilds the number format for it: from the user's regional
// settings when they are in the same language, else from the language's own locale data.
void set_active_language(std::size_t index);

// The active language's code; "en" when the index lies beyond the table.
std::string_view active_language_code();

// Applies a stored choice (the settings' language code): an exact code of the table, else the system
// language. No code means: follow the system.
void apply_language_choice(std::optional<std::string_view> code);

// Until a language is active, the first text asked for takes it from `choice` (a stored choice, read as
// apply_language_choice reads it), run once on that thread: a process that may never speak need not read
// where the choice is stored. A language made active first drops it unrun.
void choose_language_when_first_needed(std::function<std::optional<std::string>()> choice);

// Whether the active language is written right to left (the interface is then laid out mirrored).
bool active_language_is_right_to_left();

// What a text function needs: a table, a language of it and a number format.
struct TextContext {
    const LanguageTable* table = nullptr;
    std::size_t language = kEnglishIndex;
    std::shared_ptr<const NumberFormat> format;

    std::string_view code() const { return table ? table->code_of(language) : kEnglishCode; }
};

// The process table, the active language and the current number format.
TextContext active_text_context();

}  // namespace kzo::i18n
