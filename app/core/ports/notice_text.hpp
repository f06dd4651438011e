#pragma once
// What a notice says, kept as what happened until it is shown: the window words it in the interface language
// as it draws it, so a change of language while it waits follows, and the log words it in English.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::app {

enum class Wording : std::uint8_t { Shown, Logged };

class NoticeText {
  public:
    NoticeText() = default;
    // Words that came whole from outside (a peer's, the system's): shown and logged as they came.
    NoticeText(std::string words);  // NOLINT(google-explicit-constructor)
    NoticeText(const char* words);  // NOLINT(google-explicit-constructor)

    // A value of its own kind, worded by `shown` where the notice is shown and by `logged` for the log.
    template <class T, class Shown, class Logged>
    static NoticeText of(T value, Shown shown, Logged logged) {
        return NoticeText(std::function<std::string(Wording)>(
            [value = std::move(value), shown = std::move(shown), logged = std::move(logged)](Wording w) {
                return w == Wording::Shown ? std::string(shown(value)) : std::string(logged(value));
            }));
    }
    // The same with one function that takes the wording.
    template <class T, class Word>
    static NoticeText of(T value, Word word) {
        return NoticeText(
            std::function<std::string(Wording)>([value = std::move(value), word = std::move(word)](
                                                    Wording w) { return std::string(word(value, w)); }));
    }

    std::string worded(Wording wording) const;
    std::string shown() const { return worded(Wording::Shown); }
    std::string logged() const { return worded(Wording::Logged); }

    // Two texts are the same when they say the same in both wordings.
    bool operator==(const NoticeText& other) const;

  private:
    explicit NoticeText(std::function<std::string(Wording)> words) : words_(std::move(words)) {}
    std::function<std::string(Wording)> words_;
};

// The shown text, for test output.
std::ostream& operator<<(std::ostream& out, const NoticeText& text);

// A placeholder's value, worded with the notice.
struct NoticeValue {
    std::string_view name;
    NoticeText value;
};

// A catalogue text (its English source, a literal: it is kept as a view) with its placeholders' values.
NoticeText notice_message(std::string_view source, std::vector<NoticeValue> values = {});
// The catalogue's plural form for `n` (its "{n}" filled in), the English one or other for the log.
NoticeText notice_plural(std::uint64_t n, std::string_view one, std::string_view other);
// The texts one after another, `between` each two.
NoticeText joined_notice(std::vector<NoticeText> texts, std::string_view between);

}  // namespace kzo::app
