#pragma once
// The answer to a pairing request: a fresh pairing code, the remote control's addresses and the pairing
// link drawn as a QR code in text, for a console that shows light text on a dark ground.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::app {

// What pairing needs of the running remote-control server.
class RemoteControl {
  public:
    virtual ~RemoteControl() = default;
    // Its https addresses, one per local address (IPv6 in brackets); empty while it is not listening.
    virtual std::vector<std::string> addresses() const = 0;
    // A new 8-digit code, valid for 600 seconds and kept by the server.
    virtual std::string make_pairing_code() = 0;
};

inline constexpr int kPairingMinutes = 10;

// A square symbol of `size` modules drawn with a quiet border of 2 modules, two module rows per line:
// both dark " ", upper dark "▄", lower dark "▀", both light "█"; each line ends with a line feed.
std::string draw_qr_modules(int size, const std::function<bool(int row, int column)>& dark);

// A QR symbol's modules, row by row, dark true.
struct QrSymbol {
    int size = 0;
    std::vector<bool> dark;
    bool at(int column, int row) const { return dark[static_cast<std::size_t>(row * size + column)]; }
};
// The smallest symbol at error correction M holding the text as bytes; none when it cannot be encoded.
std::optional<QrSymbol> qr_symbol_m(std::string_view text);

// The text encoded at the lowest error correction and drawn; none when it cannot be encoded.
std::optional<std::string> qr_text(std::string_view text);

// The pairing answer line, or the "remote-off" error when there is no server or it has no address.
std::string write_pair_answer(RemoteControl* remote);

}  // namespace kzo::app
