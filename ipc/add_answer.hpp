#pragma once
// The answer to an add the program carried out at once (an assistant's add, a browser hand-off taken into
// the list): the one form a client takes as "added".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::ipc {

// The new download's id (none when nothing was added yet, as for a duplicate the user is asked about), and
// whether it still waits for something (a torrent's files) before it starts.
struct AddAnswer {
    std::optional<std::uint64_t> id;
    bool pending = false;
    bool operator==(const AddAnswer&) const = default;
};

// {"id":N,"pending":B} ("id" may be left out) or [N,B]; the error is the JSON reader's text.
std::expected<AddAnswer, std::string> read_add_answer(std::string_view text);

}  // namespace kzo::ipc
