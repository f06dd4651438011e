/*
 * Builds the table of languages once and leaves the costly parts of each language to their first
 * use. The first call of language_table() turns the embedded index into records, links regional
 * languages to their parents by index and prints the notes gathered on the way. A record's text,
 * plural forms, catalogue and name each sit behind a once flag of their own, so threads can share
 * the constant records. Loading a catalogue or a name pulls in the text and the plural forms it
 * needs. say_table_notes_on_error_output() has to come before that first call, since the flag it
 * sets is read during the build.
 */
#include "i18n/language_table.hpp"

#include "platform/text/text.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "i18n/log_sink.hpp"

namespace kzo::i18n {

namespace {

// Two letters or three digits, such as "mx" or "419". A script such as "latn" is not a region, so
// "sr-latn" does not fall back to "sr".
bool is_region(std::string_view s) {
    auto all = [&](auto pred) { return std::all_of(s.begin(), s.end(), pred); };
    return (s.size() == 2 && all([](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) ||
           (s.size() == 3 && all([](char c) { return c >= '0' && c <= '9'; }));
}

std::atomic<bool>& notes_on_error_output() {
    // Process-wide: the program says once, before the table is built, where its notes go.
    static std::atomic<bool> said{false};
    return said;
}

}  // namespace

void say_table_notes_on_error_output() {
    notes_on_error_output() = true;
    set_log_sink({});
}

LanguageRecord::LanguageRecord(std::string record_code, std::string_view common, std::string_view app,
                               bool with_rules, bool is_embedded,
                               std::function<std::string_view()> app_source)
    : code(std::move(record_code)),
      embedded(is_embedded),
      common_(common),
      with_rules_(with_rules),
      app_source_(std::move(app_source)),
      app_(app) {}

// A source, when there is one, replaces the text given to the constructor, and is asked on the
// first call only. If it throws, the once flag stays unset and the next call asks again.
std::string_view LanguageRecord::app_text() const {
    std::call_once(app_once_, [&] {
        if (app_source_) app_ = app_source_();
    });
    return app_;
}

const PluralForms& LanguageRecord::plurals() const {
    std::call_once(plurals_once_, [&] {
        if (!with_rules_) return;
        plurals_.rules = plural_rules_for_code(code);
        if (plurals_.rules) plurals_.list = plural_form_list(*plurals_.rules);
        // Without rules the list is empty and the count is 1, the form count that read_catalogue
        // expects for such a language.
        plurals_.count = plurals_.list.empty() ? 1 : plurals_.list.size();
    });
    return plurals_;
}

std::unique_ptr<const LanguageTable> LanguageTable::build(const std::vector<BundleText>& texts,
                                                          std::vector<std::string>& messages) {
    std::vector<Entry> entries;
    for (const BundleText& text : texts) entries.push_back({text.code, text.text, {}});
    // The texts are at hand, so the entries carry no source, and missing plural rules are reported
    // whatever the process-wide flag says.
    return build_from(std::move(entries), messages, true);
}

std::unique_ptr<const LanguageTable> LanguageTable::build_embedded(std::vector<std::string>& messages) {
    std::vector<Entry> entries;
    for (const BundleEntry& entry : embedded_bundle_index()) {
        std::string code(entry.code);
        // The code is captured by value because the closure outlives this loop: it runs at the
        // record's first app_text(), and unpacking waits until then.
        auto source = [code]() -> std::string_view {
            // Entries that do not fit the unpacked text are not there: such a language has no text.
            for (const BundleText& text : unpack_translations()) {
                if (text.code == code) return text.text;
            }
            return {};
        };
        entries.push_back({std::move(code), {}, std::move(source)});
    }
    return build_from(std::move(entries), messages, notes_on_error_output().load());
}

std::unique_ptr<const LanguageTable> LanguageTable::build_from(std::vector<Entry> entries,
                                                               std::vector<std::string>& messages,
                                                               bool check_rules) {
    std::unique_ptr<LanguageTable> table(new LanguageTable());
    auto& records = table->records_;
    // These two go in before the entries, which reserves their codes and puts them at 0 and 1. The
    // loops below start at 2 for that reason, so neither gets a fallback chain or serves as a
    // parent.
    records.emplace_back(std::string(kEnglishCode), std::string_view{}, std::string_view{}, false, false);
    records.emplace_back(std::string(kPseudoCode), std::string_view{}, std::string_view{}, false, false);

    for (Entry& entry : entries) {
        // Lowered before the comparison, so "PT-BR" and "pt-br" count as the same language. The
        // first one entered is kept.
        std::string code = platform::to_ascii_lower(entry.code);
        bool taken = std::any_of(records.begin(), records.end(),
                                 [&](const LanguageRecord& r) { return r.code == code; });
        if (taken) {
            messages.push_back(code + ": reserved or embedded twice; skipped");
            continue;
        }
        // Said while the table is built, for every such language: the rules themselves load on first use.
        if (check_rules && !has_plural_rules_for_code(code))
            messages.push_back(code + ": no plural rules; plurals show in English");
        // The code is moved only here, after both messages above have read it.
        records.emplace_back(std::move(code), std::string_view{}, entry.text, true, true,
                             std::move(entry.source));
    }

    // A regional language falls back to its parent when the table has it: es-mx to es, pt-br to pt.
    for (std::size_t i = 2; i < records.size(); ++i) {
        LanguageRecord& record = records[i];
        // A language comes first in its own chain. This is a second pass because a parent may
        // stand after its regional language in the entries, and the chain needs its index.
        record.fallback_chain.push_back(i);
        // Only the last subtag is looked at and one step is taken: "es-419" leads to "es", while
        // "ca-es-valencia" gets no parent because "valencia" is not a region.
        std::size_t dash = record.code.rfind('-');
        if (dash == std::string::npos || !is_region(std::string_view(record.code).substr(dash + 1))) continue;
        std::string_view parent = std::string_view(record.code).substr(0, dash);
        for (std::size_t j = 2; j < records.size(); ++j) {
            if (records[j].code == parent) {
                if (j != i) record.fallback_chain.push_back(j);
                break;
            }
        }
    }
    return table;
}

std::string_view LanguageTable::code_of(std::size_t index) const {
    const LanguageRecord* record = get(index);
    // An index without a record reads as English.
    return record ? std::string_view(record->code) : kEnglishCode;
}

const LanguageTable& language_table() {
    // The first caller builds the table while others wait. It is not destroyed at exit, so
    // references into it hold even while other statics are being torn down.
    static const LanguageTable* table = [] {
        std::vector<std::string> messages;
        const LanguageTable* built = LanguageTable::build_embedded(messages).release();
        for (const std::string& message : messages) emit_stderr_line("translations: " + message);
        return built;
    }();
    return *table;
}

const Catalogue& load_catalogue(const LanguageRecord& record) {
    // The text and the plural forms are fetched inside this call, which cannot lock up because
    // they use other once flags. Problems are logged here too, so a rejected row is reported once
    // and not at each lookup.
    std::call_once(record.catalogue_once_, [&] {
        CatalogueLoad load =
            read_catalogue(record.code, record.common_text(), record.app_text(), record.plurals().count);
        for (const std::string& problem : load.problems) {
            emit_log(LogLevel::Warning, kCatalogueLogTarget,
                     "translation catalog: " + problem + "; row skipped");
        }
        record.catalogue_ = std::move(load.catalogue);
    });
    return record.catalogue_;
}

// Gets the name without loading the catalogue. A missing name is remembered as well, so the texts
// are searched once. The view points into the record and lasts as long as it does.
std::optional<std::string_view> language_name(const LanguageRecord& record) {
    std::call_once(record.name_once_, [&] {
        record.name_ = find_language_name(record.common_text(), record.app_text(), record.plurals().count);
    });
    if (!record.name_) return std::nullopt;
    return std::string_view(*record.name_);
}

}  // namespace kzo::i18n
