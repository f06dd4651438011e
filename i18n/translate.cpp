/*
 * Finds the translation of a source text by walking a language's fallback chain through the
 * catalogues, and gives back the source text when none has it. The overloads without a table fill
 * in the process's own and end in those that take one, where the watcher is told first, the
 * pseudo-locale is split off next, and the catalogues are searched last. The watcher and the
 * pseudo-locale store are process-wide, each behind its own mutex.
 */
#include "i18n/translate.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "i18n/active_language.hpp"

namespace kzo::i18n {

namespace {

constexpr std::string_view kOpenBracket = "\xE2\x9F\xA6";   // U+27E6
constexpr std::string_view kCloseBracket = "\xE2\x9F\xA7";  // U+27E7

// The watcher of the texts asked for; the flag keeps the lock off the way while nobody watches.
std::atomic<bool> watched{false};
std::mutex watch_mutex;
TranslationWatch& watcher() {
    // Process-wide: one watcher (the text check) for every text asked.
    static TranslationWatch watch;
    return watch;
}

}  // namespace

void tell_watcher(std::string_view context, std::string_view text) {
    if (!watched.load(std::memory_order_relaxed)) return;
    const std::lock_guard lock(watch_mutex);
    // Checked again under the lock, since the watch may have been emptied after the flag was read.
    // The call runs with the mutex held, so a watch must not ask for a translation or set another
    // watch from inside it.
    if (watcher()) watcher()(context, text);
}

void watch_translations(TranslationWatch watch) {
    const std::lock_guard lock(watch_mutex);
    watcher() = std::move(watch);
    watched.store(static_cast<bool>(watcher()), std::memory_order_relaxed);
}

std::optional<std::string_view> lookup_translation(const LanguageTable& table, std::size_t language,
                                                   std::span<const LookupKey> keys) {
    const LanguageRecord* record = table.get(language);
    if (!record) return std::nullopt;
    // A nearer language wins over a better key: for the keys context then default, a
    // default-context hit in the first language is returned before a contextual one in the second.
    for (std::size_t index : record->fallback_chain) {
        const LanguageRecord* chain = table.get(index);
        if (!chain) continue;
        const Catalogue& catalogue = load_catalogue(*chain);
        for (const LookupKey& key : keys) {
            if (auto found = catalogue.find(key.context, key.source)) return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> lookup_translation(std::size_t language, std::span<const LookupKey> keys) {
    return lookup_translation(language_table(), language, keys);
}

std::string_view translate(std::string_view text) {
    return translate_in(language_index(), text);
}

std::string_view translate_in(std::size_t language, std::string_view text) {
    return translate_in(language_table(), language, text);
}

std::string_view translate_in(const LanguageTable& table, std::size_t language, std::string_view text) {
    tell_watcher({}, text);
    if (language == kPseudoIndex) return pseudo_translate(text);
    const LookupKey key{{}, text};
    return lookup_translation(table, language, std::span(&key, 1)).value_or(text);
}

std::string_view translate_with_context(std::size_t language, std::string_view context,
                                        std::string_view text) {
    return translate_with_context(language_table(), language, context, text);
}

std::string_view translate_with_context(const LanguageTable& table, std::size_t language,
                                        std::string_view context, std::string_view text) {
    tell_watcher(context, text);
    if (language == kPseudoIndex) return pseudo_translate(text);
    const LookupKey keys[] = {{context, text}, {{}, text}};
    return lookup_translation(table, language, keys).value_or(text);
}

// The text "a", newline, "b" becomes "⟦a⟧", newline, "⟦b⟧"; an empty text gives one empty pair.
std::string pseudo_rewrite(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    out += kOpenBracket;
    for (char c : text) {
        if (c == '\n') {
            out += kCloseBracket;
            out.push_back('\n');
            out += kOpenBracket;
        } else {
            out.push_back(c);
        }
    }
    out += kCloseBracket;
    return out;
}

std::string_view pseudo_translate(std::string_view text) {
    // Process-wide with the texts it guards below.
    static std::mutex mutex;
    // Never freed: callers keep the views for the life of the process.
    static auto* store = new std::map<std::string, std::string, std::less<>>();
    std::lock_guard lock(mutex);
    // Map nodes stay put when others are inserted, so views handed out earlier hold; std::less<>
    // lets the view be looked up without building a string.
    auto found = store->find(text);
    if (found == store->end()) found = store->emplace(std::string(text), pseudo_rewrite(text)).first;
    return found->second;
}

}  // namespace kzo::i18n
