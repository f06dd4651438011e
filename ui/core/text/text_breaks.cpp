/*
 * Finds where UTF-8 text may be cut by running ICU break iterators over it. The free functions get
 * this thread's cached iterator from breaker(), let walk() list the boundaries from 0 to
 * text.size(), and then search that list. Each call walks the whole text afresh, so no result is
 * kept between calls. Cursor positions past the end are clamped to text.size().
 */
#include "ui/core/text/text_breaks.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace kzo::ui {

namespace {

// One iterator per kind and thread, pointed at each text in turn: opening one costs far more than a walk.
class Breaker {
  public:
    explicit Breaker(UBreakIteratorType type) {
        UErrorCode status = U_ZERO_ERROR;
        iter_ = ubrk_open(type, "", nullptr, 0, &status);
        if (U_FAILURE(status)) iter_ = nullptr;
    }
    ~Breaker() {
        if (iter_ != nullptr) ubrk_close(iter_);
    }
    Breaker(const Breaker&) = delete;
    Breaker& operator=(const Breaker&) = delete;

    // Boundaries with the rule status of the segment each one ends (0 first, with status 0).
    std::vector<std::pair<std::size_t, int>> walk(std::string_view text) {
        // Starting with 0 gives even empty text an entry, so callers can take size() - 1 or step
        // back from a search without a check.
        std::vector<std::pair<std::size_t, int>> out{{0, 0}};
        if (text.empty()) return out;
        UErrorCode status = U_ZERO_ERROR;
        UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
        if (U_FAILURE(status) || iter_ == nullptr) {
            if (ut != nullptr) utext_close(ut);
            // When ICU fails, the whole text becomes one non-word segment: 5 bytes give {0,0} and
            // {5,0}, so word moves run to the text's ends.
            out.emplace_back(text.size(), 0);
            return out;
        }
        ubrk_setUText(iter_, ut, &status);
        for (std::int32_t b = ubrk_next(iter_); b != UBRK_DONE; b = ubrk_next(iter_)) {
            out.emplace_back(static_cast<std::size_t>(b), ubrk_getRuleStatus(iter_));
        }
        // Leave no pointer to the text behind in the cached iterator.
        UText* empty = utext_openUTF8(nullptr, "", 0, &status);
        ubrk_setUText(iter_, empty, &status);
        utext_close(ut);
        utext_close(empty);
        if (out.back().first != text.size()) out.emplace_back(text.size(), 0);
        return out;
    }

  private:
    UBreakIterator* iter_ = nullptr;
};

Breaker& breaker(UBreakIteratorType type) {
    // The first call on a thread opens all three, whichever kind is asked for. walk() repoints the
    // iterator, so the returned reference must stay on its thread.
    thread_local Breaker chars(UBRK_CHARACTER), words(UBRK_WORD), lines(UBRK_LINE);
    switch (type) {
        case UBRK_WORD:
            return words;
        case UBRK_LINE:
            return lines;
        default:
            return chars;
    }
}

bool is_word(int status) {
    // ICU gives spaces and punctuation a status below this limit; numbers, letters, kana and
    // ideographs begin at it.
    return status >= UBRK_WORD_NONE_LIMIT;
}

}  // namespace

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
    std::vector<std::size_t> out;
    for (auto [b, s] : breaker(UBRK_CHARACTER).walk(text)) out.push_back(b);
    return out;
}

std::size_t grapheme_count(std::string_view text) {
    return grapheme_boundaries(text).size() - 1;
}

std::size_t grapheme_floor(std::string_view text, std::size_t pos) {
    const auto b = grapheme_boundaries(text);
    // With boundaries {0,1,4}, pos 2 finds 4 and steps back to 1. Entry 0 is never above pos, so
    // it - 1 exists.
    auto it = std::upper_bound(b.begin(), b.end(), std::min(pos, text.size()));
    return *(it - 1);
}

std::size_t next_grapheme(std::string_view text, std::size_t pos) {
    const auto b = grapheme_boundaries(text);
    auto it = std::upper_bound(b.begin(), b.end(), std::min(pos, text.size()));
    return it == b.end() ? text.size() : *it;
}

std::size_t prev_grapheme(std::string_view text, std::size_t pos) {
    const auto b = grapheme_boundaries(text);
    auto it = std::lower_bound(b.begin(), b.end(), std::min(pos, text.size()));
    return it == b.begin() ? 0 : *(it - 1);
}

std::size_t prev_word_start(std::string_view text, std::size_t pos) {
    const auto segs = breaker(UBRK_WORD).walk(text);
    pos = std::min(pos, text.size());
    // Segment i runs from segs[i-1] to segs[i]; walk back over the non-words, then over one word.
    std::size_t i = segs.size() - 1;
    while (i > 0 && segs[i - 1].first >= pos) --i;
    while (i > 0 && !is_word(segs[i].second)) --i;
    // In "foo, bar" (boundaries 0,3,4,5,8) pos 5 skips the space and the comma and gives 0; pos 6
    // lies inside bar and gives 5.
    return i > 0 ? segs[i - 1].first : 0;
}

std::size_t next_word_end(std::string_view text, std::size_t pos) {
    const auto segs = breaker(UBRK_WORD).walk(text);
    pos = std::min(pos, text.size());
    std::size_t i = 1;
    while (i < segs.size() && segs[i].first <= pos) ++i;
    while (i < segs.size() && !is_word(segs[i].second)) ++i;
    return i < segs.size() ? segs[i].first : text.size();
}

std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t pos) {
    const auto segs = breaker(UBRK_WORD).walk(text);
    pos = std::min(pos, text.size());
    for (std::size_t i = 1; i < segs.size(); ++i) {
        // The second test puts a pos at the very end into the last segment: in "foo bar" 7 gives
        // {4,7}, and 3 gives the space, {3,4}.
        if (pos < segs[i].first || i + 1 == segs.size()) return {segs[i - 1].first, segs[i].first};
    }
    return {pos, pos};
}

std::vector<std::size_t> line_break_opportunities(std::string_view text) {
    std::vector<std::size_t> out;
    for (auto [b, s] : breaker(UBRK_LINE).walk(text)) {
        if (b > 0) out.push_back(b);
    }
    return out;
}

}  // namespace kzo::ui
