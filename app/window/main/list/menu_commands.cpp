/*
 * Turns a command into the single number a menu entry can carry, and back again. Both directions
 * share the bit layout described at Tag, so a payload type added to one needs its case in the
 * other. Zero is kept for no command, which is why the kind is stored plus one.
 */
#include "app/window/main/list/menu_commands.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

namespace {

// Bits 0..7: the kind plus one; 8..15: which payload; 16..63: its value.
enum Tag : std::uint64_t { kNone = 0, kIndex = 1, kColumn = 2, kNoColumn = 3, kFlag = 4 };

// The shift drops the top 16 bits of the value, so an index must stay below 2^48. Kind 4 with
// index 3 gives 5 | 0x100 | 0x30000 = 0x30105.
std::uint64_t pack(app::CommandKind kind, Tag tag, std::uint64_t value) {
    return (static_cast<std::uint64_t>(kind) + 1) | (static_cast<std::uint64_t>(tag) << 8) | (value << 16);
}

}  // namespace

std::uint64_t command_action(const app::Command& command) {
    if (command.kind == app::CommandKind::None) return 0;
    if (std::holds_alternative<std::monostate>(command.payload)) return pack(command.kind, kNone, 0);
    if (const auto* i = std::get_if<std::size_t>(&command.payload)) return pack(command.kind, kIndex, *i);
    // An empty column has a tag of its own, so it doesn't read back as column 0.
    if (const auto* c = std::get_if<std::optional<std::size_t>>(&command.payload))
        return *c ? pack(command.kind, kColumn, **c) : pack(command.kind, kNoColumn, 0);
    if (const auto* b = std::get_if<bool>(&command.payload)) return pack(command.kind, kFlag, *b ? 1 : 0);
    return 0;
}

std::optional<app::Command> action_command(std::uint64_t action) {
    const std::uint64_t kind_plus_one = action & 0xff;
    // Guards the cast below: a low byte that stands for no kind gives no command.
    if (kind_plus_one == 0 || kind_plus_one > app::kCommandKinds) return std::nullopt;
    const auto kind = static_cast<app::CommandKind>(kind_plus_one - 1);
    const std::uint64_t value = action >> 16;
    switch ((action >> 8) & 0xff) {
        case kNone:
            return app::Command::plain(kind);
        case kIndex:
            return app::Command{kind, static_cast<std::size_t>(value)};
        case kColumn:
            return app::Command{kind, std::optional<std::size_t>(static_cast<std::size_t>(value))};
        case kNoColumn:
            return app::Command{kind, std::optional<std::size_t>()};
        case kFlag:
            return app::Command{kind, value != 0};
        default:
            return std::nullopt;
    }
}

}  // namespace kzo::window
