/*
 * Answers a pairing request and turns text into QR symbols. write_pair_answer gathers the
 * addresses, asks the server for a code, joins the first address and the code into a link and has
 * qr_text draw it. qr_text and qr_symbol_m both encode with libqrencode, but the first gives lines
 * of block characters and the second the bare modules.
 */
#include "app/core/view/options/pairing.hpp"

#include <qrencode.h>

#include <cstdlib>
#include <memory>

#include "ipc/answers.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr int kQuiet = 2;

// The address that reaches this computer from outside (a tunnel or a reverse proxy), when one is set.
std::optional<std::string> public_address() {
    const char* value = std::getenv("KZO_REMOTE_URL");
    if (!value) return std::nullopt;
    if (!platform::is_valid_utf8(value)) return std::nullopt;
    std::string_view text = platform::trim_unicode_space(value);
    if (!text.starts_with("https://")) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::string draw_qr_modules(int size, const std::function<bool(int row, int column)>& dark) {
    auto is_dark = [&](int row, int column) {
        // Modules outside the symbol count as light without asking `dark`, which gives the quiet
        // border and keeps the callback's indexes within its data.
        return row >= 0 && column >= 0 && row < size && column < size && dark(row, column);
    };
    std::string out;
    // Each pass draws two module rows: size 21 runs from row -2 to row 22, giving 13 lines of 25
    // characters. The size is odd, so the last line's lower half lies past the border and is
    // light.
    for (int row = -kQuiet; row < size + kQuiet; row += 2) {
        for (int column = -kQuiet; column < size + kQuiet; ++column) {
            const bool upper = is_dark(row, column);
            const bool lower = is_dark(row + 1, column);
            if (upper && lower)
                out += ' ';
            else if (upper)
                out += "\u2584";
            else if (lower)
                out += "\u2580";
            else
                out += "\u2588";
        }
        out += '\n';
    }
    return out;
}

std::optional<std::string> qr_text(std::string_view text) {
    // The encoder reads up to a terminating NUL, which a string_view does not promise, hence the
    // copy; text with a NUL inside is encoded only up to it.
    const std::string owned(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(owned.c_str(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code) return std::nullopt;
    const int size = code->width;
    const unsigned char* data = code->data;
    // Bit 0 of each module byte is its colour.
    return draw_qr_modules(size, [&](int row, int column) { return (data[row * size + column] & 1) != 0; });
}

std::optional<QrSymbol> qr_symbol_m(std::string_view text) {
    const std::string owned(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(owned.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return std::nullopt;
    QrSymbol symbol;
    symbol.size = code->width;
    const auto cells = static_cast<std::size_t>(symbol.size) * static_cast<std::size_t>(symbol.size);
    symbol.dark.reserve(cells);
    // Row by row, the order QrSymbol::at counts on. The library's other bits in each byte are
    // masked off.
    for (std::size_t i = 0; i < cells; ++i) symbol.dark.push_back((code->data[i] & 1) != 0);
    return symbol;
}

std::string write_pair_answer(RemoteControl* remote) {
    std::vector<std::string> urls;
    if (remote) urls = remote->addresses();
    // This also catches a null `remote`, whose list stays empty, so the calls through the pointer
    // further down are reached only with a server. No code is made in that case.
    if (urls.empty())
        return ipc::write_error_json("the remote control isn't listening (Options → Remote)", "remote-off");
    // The link is built from the front of the list, so the outside address has to go first for the
    // QR code to carry it.
    if (auto first = public_address()) urls.insert(urls.begin(), *first);
    ipc::PairAnswer answer;
    answer.code = remote->make_pairing_code();
    answer.minutes = kPairingMinutes;
    // Built before `urls` is moved into the answer, since the move empties the list.
    const std::string link = urls.front() + "#pair=" + answer.code;
    answer.urls = std::move(urls);
    // A link that cannot be drawn does not fail the request: the answer still carries the code and
    // addresses, with an empty drawing.
    auto drawing = qr_text(link);
    answer.qr = drawing ? std::move(*drawing) : std::string();
    return ipc::write_pair_answer(answer);
}

}  // namespace kzo::app
