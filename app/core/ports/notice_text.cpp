/*
 * Keeps each notice as a function from a wording to a string, with the values it needs captured
 * inside. Nothing is formatted until worded() calls that function, and composed notices pass the
 * same wording down to their parts, so a nested text comes out in the same language as its frame.
 */
#include "app/core/ports/notice_text.hpp"

#include <ostream>

#include "i18n/message_format.hpp"
#include "i18n/named_values.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

NoticeText::NoticeText(std::string words) : words_([words = std::move(words)](Wording) { return words; }) {}

// The pointer must not be null, as it goes straight into a std::string.
NoticeText::NoticeText(const char* words) : NoticeText(std::string(words)) {}

std::string NoticeText::worded(Wording wording) const {
    // A default-made notice holds no function, and calling an empty std::function would throw; it
    // reads as empty text instead.
    return words_ ? words_(wording) : std::string();
}

// Functions can't be compared, so both sides are worded; the shown half depends on the language
// active at the time.
bool NoticeText::operator==(const NoticeText& other) const {
    return shown() == other.shown() && logged() == other.logged();
}

std::ostream& operator<<(std::ostream& out, const NoticeText& text) {
    return out << text.shown();
}

NoticeText notice_message(std::string_view source, std::vector<NoticeValue> values) {
    // Only the view of the source is captured, and the values' names are views too: both must
    // outlive the notice.
    return NoticeText::of(std::move(values), [source](const std::vector<NoticeValue>& filled,
                                                      Wording wording) {
        std::vector<std::pair<std::string, std::string>> named;
        named.reserve(filled.size());
        for (const NoticeValue& v : filled) named.emplace_back(v.name, v.value.worded(wording));
        return i18n::format_named_values(wording == Wording::Shown ? i18n::translate(source) : source, named);
    });
}

NoticeText notice_plural(std::uint64_t n, std::string_view one, std::string_view other) {
    return NoticeText::of(n, [one, other](std::uint64_t count, Wording wording) {
        if (wording == Wording::Shown) return i18n::plural_text(count, one, other);
        // For the log, 1 takes the first form and every other count, 0 included, the second.
        return i18n::format_named(count == 1 ? one : other, {{"n", std::to_string(count)}});
    });
}

NoticeText joined_notice(std::vector<NoticeText> texts, std::string_view between) {
    return NoticeText::of(std::move(texts), [between](const std::vector<NoticeText>& parts, Wording wording) {
        std::string joined;
        for (const NoticeText& text : parts) {
            // Empty texts at the front add no separator, but a later one does: "", "a", "", "b"
            // joined by "-" give "a--b".
            if (!joined.empty()) joined += between;
            joined += text.worded(wording);
        }
        return joined;
    });
}

}  // namespace kzo::app
