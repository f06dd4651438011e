#pragma once
// The Batch download window's working state and the rules that do not draw: the fresh state the Batch
// command opens it with, the preview worked out again only when an input changed, the switch between
// numbers and letters, the one-letter fields and the login handed over on OK. The window keeps the state in
// its memory while it is open; the list is changed only by `finish_batch` (handover.hpp). Window thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/links/waiting_link.hpp"

namespace kzo::app {

// The Batch window's inputs and what they give.
struct BatchInputs {
    std::string address;
    bool letters = false;
    std::string from;
    std::string to;
    std::string size;
    bool operator==(const BatchInputs&) const = default;
};
struct BatchOutcome {
    std::vector<std::string> addresses;
    std::string reason;  // empty when there are addresses
    bool operator==(const BatchOutcome&) const = default;
};
inline constexpr std::uint64_t kMaxBatchValues = 100'000;

BatchOutcome expand_batch_pattern(const BatchInputs& inputs);

struct BatchState {
    std::string address;
    std::string from = "0";
    std::string to = "10";
    std::string size = "1";
    std::string login;
    std::string password;
    std::string folder;                  // empty: each file's category folder
    std::optional<BatchInputs> checked;  // the inputs `outcome` was worked out from
    BatchOutcome outcome;
    std::optional<std::string> folder_hint;  // what the empty folder box shows instead of the default text
    bool letters = false;
    bool use_authorization = false;
    bool focused_once = false;
    bool select_to = false;  // the first focus goes to To, its text selected
};

// The state the Batch command opens the window with; `folder_hint` is the General folder as shown when the
// settings keep every download in one folder.
BatchState batch_state(std::optional<std::string> folder_hint);

// The expansion worked out again when the address, mode, From, To or size differ from the last inputs;
// true when it was.
bool refresh_batch(BatchState& state);

// Numbers resets the range to 0..10, Letters to a..z; the mode already in force changes nothing.
void choose_batch_mode(BatchState& state, bool letters);

// A letter field keeps only the first ASCII letter of its text.
std::string first_letter_only(std::string_view text);
// The letter stepped up (+1) or down (-1) within its case, stopping at A/Z and a/z; an empty field
// counts as "a".
std::string step_letter(std::string_view text, int step);

// The login OK hands over: the user name and password while "Use authorization" is ticked.
std::optional<Login> batch_login(const BatchState& state);

}  // namespace kzo::app
