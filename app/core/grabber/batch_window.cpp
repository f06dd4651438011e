/*
 * Holds the batch window's logic apart from its drawing: it expands the address pattern again when
 * an input has changed, sets the range's bounds for the chosen mode and keeps letter bounds to one
 * ASCII letter.
 */
#include "app/core/grabber/batch_window.hpp"

#include <utility>

namespace kzo::app {

namespace {

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

BatchInputs inputs_of(const BatchState& s) {
    return {s.address, s.letters, s.from, s.to, s.size};
}

}  // namespace

BatchState batch_state(std::optional<std::string> folder_hint) {
    BatchState s;
    s.folder_hint = std::move(folder_hint);
    return s;
}

bool refresh_batch(BatchState& s) {
    BatchInputs now = inputs_of(s);
    // The last expanded inputs are kept in checked, so an unchanged frame costs one comparison and
    // keeps its outcome.
    if (s.checked == now) return false;
    s.outcome = expand_batch_pattern(now);
    s.checked = std::move(now);
    return true;
}

void choose_batch_mode(BatchState& s, bool letters) {
    // Choosing the current mode again must not overwrite bounds the user has typed.
    if (s.letters == letters) return;
    s.letters = letters;
    s.from = letters ? "a" : "0";
    s.to = letters ? "z" : "10";
}

std::string first_letter_only(std::string_view text) {
    for (char c : text)
        if (ascii_letter(c)) return std::string(1, c);
    return {};
}

std::string step_letter(std::string_view text, int step) {
    const std::string letter = first_letter_only(text);
    const char c = letter.empty() ? 'a' : letter[0];
    const bool upper = c >= 'A' && c <= 'Z';
    const char low = upper ? 'A' : 'a';
    const char high = upper ? 'Z' : 'z';
    // Just the sign of step counts, and the ends don't wrap: "Z" up stays "Z". Text without a
    // letter counts as "a", so up gives "b".
    int next = c + (step > 0 ? 1 : step < 0 ? -1 : 0);
    if (next < low) next = low;
    if (next > high) next = high;
    return std::string(1, static_cast<char>(next));
}

std::optional<Login> batch_login(const BatchState& s) {
    if (!s.use_authorization) return std::nullopt;
    return Login{s.login, s.password};
}

}  // namespace kzo::app
