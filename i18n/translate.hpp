#pragma once
// Looking English source texts up in the catalogues of a language and its fallback languages, and the
// pseudo-locale's bracketed texts.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "i18n/language_table.hpp"

namespace kzo::i18n {

struct LookupKey {
    std::string_view context;  // empty: the default context
    std::string_view source;
};

// The first translation of any key, walking the language's fallback chain (languages outside, keys
// inside); none for "en", "pseudo" and indices beyond the table. Loads a catalogue on its first request.
std::optional<std::string_view> lookup_translation(const LanguageTable& table, std::size_t language,
                                                   std::span<const LookupKey> keys);
std::optional<std::string_view> lookup_translation(std::size_t language, std::span<const LookupKey> keys);

// The returned views stay valid for the life of the process (or of the caller's own text, when that is
// returned). None of these allocate once the catalogue is loaded, except a first pseudo-locale rewrite.

// In the active language.
std::string_view translate(std::string_view text);
// In the default context of a language, else the text itself.
std::string_view translate_in(std::size_t language, std::string_view text);
std::string_view translate_in(const LanguageTable& table, std::size_t language, std::string_view text);
// In the given context, else the default context, else the text itself.
std::string_view translate_with_context(std::size_t language, std::string_view context,
                                        std::string_view text);
std::string_view translate_with_context(const LanguageTable& table, std::size_t language,
                                        std::string_view context, std::string_view text);

// For tests: every (context, source text) the translate functions are asked for is also handed to `watch`,
// on the asking thread; an empty function stops the watching.
using TranslationWatch = std::function<void(std::string_view context, std::string_view text)>;
void watch_translations(TranslationWatch watch);
// Hands an asked text to the watch; for the other lookups (plural forms: context "@plural", the forms
// joined by "|").
void tell_watcher(std::string_view context, std::string_view text);

// "⟦" + text + "⟧", every line bracketed on its own; kept in a process-wide store so the same text always
// gives the same view.
std::string_view pseudo_translate(std::string_view text);
// The same rewrite without storing it, for texts made on the fly.
std::string pseudo_rewrite(std::string_view text);

}  // namespace kzo::i18n
