#pragma once
// The catalogue text format: rows of context, English source text and translation separated by TAB, the
// checks every row must pass, and reading one language's texts into its Catalogue. The build tool and the
// runtime reader share these functions, so a row the build accepts is a row the program accepts.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kzo::i18n {

// Reserved contexts.
inline constexpr std::string_view kIdContext = "@id";
inline constexpr std::string_view kPluralContext = "@plural";
inline constexpr std::string_view kMsgContext = "@msg";
inline constexpr std::string_view kMsgPluralContext = "@msgplural";
// Source text of the "@id" row that gives the language's own name.
inline constexpr std::string_view kLanguageNameSource = "language.name";

struct CatalogueRow {
    std::string context;  // empty: the default context
    std::string source;
    std::string translation;
};

// Resolves \\, \n and \t; any other escape is "unknown escape \{c}", a lone backslash at the end
// "trailing backslash".
std::expected<std::string, std::string> unescape_field(std::string_view field);

// Names of the "{name}" placeholders, sorted by byte order, a repeated name listed each time it occurs.
std::vector<std::string_view> placeholder_names(std::string_view text);

// The checks of a "@plural" row; none when the row is good.
std::optional<std::string> check_plural_row(std::string_view source, std::string_view translation,
                                            std::size_t form_count);

struct TemplateSegment {
    bool is_placeholder = false;
    std::string text;  // literal text, or the placeholder's name
};
// A message template as segments: "{{" and "}}" are literal braces, "{name}" a placeholder.
std::vector<TemplateSegment> parse_message_template(std::string_view text);
// None when the template is usable (some literal text, no two placeholders side by side), else
// "unmatchable message template".
std::optional<std::string> check_message_template(std::string_view text);

// One line of a catalogue text (without its line end) checked and unescaped. form_count is the number of
// plural forms of the catalogue's language (1 for a language without plural rules).
std::expected<CatalogueRow, std::string> parse_catalogue_row(std::string_view line, std::size_t form_count);

struct CatalogueLine {
    std::size_t number = 0;  // from 1, every line counted
    std::string_view text;   // without the line end and the CR before it
};
// The rows of a text: a leading byte-order mark skipped, empty lines and "#" lines left out but counted.
std::vector<CatalogueLine> catalogue_lines(std::string_view text);

// One language's translations: context -> source text -> translation.
class Catalogue {
  public:
    // The translation of a source text in a context; none when the context is missing or empty, or the text
    // is not in it. Allocates nothing.
    std::optional<std::string_view> find(std::string_view context, std::string_view source) const;
    bool contains(std::string_view context, std::string_view source) const {
        return find(context, source).has_value();
    }
    // Enters a row, replacing an earlier translation of the same context and source text.
    void insert_or_assign(const CatalogueRow& row);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Texts = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;
    std::unordered_map<std::string, Texts, Hash, std::equal_to<>> contexts_;
    std::size_t size_ = 0;
};

struct CatalogueLoad {
    Catalogue catalogue;
    // "{code}/{slot}: line {n}: {problem}", in the order found.
    std::vector<std::string> problems;
};

// Reads the texts "common" and then "app" of a language. Rejected rows and rows defined twice in one text
// are reported and skipped; a row of "app" replaces the same row of "common" silently.
CatalogueLoad read_catalogue(std::string_view code, std::string_view common, std::string_view app,
                             std::size_t form_count);

// The translation of the first accepted "@id" / "language.name" row, searching "app" before "common".
std::optional<std::string> find_language_name(std::string_view common, std::string_view app,
                                              std::size_t form_count);

}  // namespace kzo::i18n
