/*
 * Unpacks the embedded Brotli bundle once and cuts it into texts by its index. unpack_translations
 * drives the path: decode_bundle gives one string checked to be UTF-8, which is kept for the life
 * of the process, and cut_bundle returns views into it. A failed unpacking is logged and leaves an
 * empty list, which later calls get as well.
 */
#include "i18n/translation_bundle.hpp"

#include <brotli/decode.h>

#include <memory>

#include "i18n/log_sink.hpp"
#include "platform/text/text.hpp"

namespace kzo::i18n {

namespace {

// Tells whether a cut at offset falls between UTF-8 characters: 0xE2 starts one (masked 0xC0),
// 0x9F is inside one (masked 0x80). The end is tested first, so the byte past the text is not
// read; offset must not exceed the size.
bool on_boundary(std::string_view text, std::size_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

std::expected<std::string, std::string> decode_bundle(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::unexpected(std::string("cannot create the decoder"));

    std::string out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    constexpr std::size_t kChunk = 1 << 16;
    while (true) {
        std::size_t used = out.size();
        out.resize(used + kChunk);
        std::size_t available_out = kChunk;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
        BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
        // Drops the unused tail: if 70000 bytes fill the first chunk, the second leaves 61072 of
        // 65536 free and the size becomes 65536 + 4464.
        out.resize(used + (kChunk - available_out));
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) return std::unexpected(std::string("data after the end of the stream"));
            break;
        }
        if (result == BROTLI_DECODER_RESULT_ERROR) {
            return std::unexpected(
                std::string(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))));
        }
        // The whole input was handed over at once, so a wish for more means a cut-off stream. The
        // one result left, a full output chunk, goes round again.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            return std::unexpected(std::string("the stream ends early"));
        }
    }
    if (!platform::is_valid_utf8(out)) return std::unexpected(std::string("the text is not valid UTF-8"));
    return out;
}

std::vector<BundleText> cut_bundle(std::string_view unpacked, std::span<const BundleEntry> index) {
    std::vector<BundleText> texts;
    texts.reserve(index.size());
    for (const BundleEntry& entry : index) {
        if (entry.start > entry.end || entry.end > unpacked.size()) continue;
        if (!on_boundary(unpacked, entry.start) || !on_boundary(unpacked, entry.end)) continue;
        texts.push_back({std::string(entry.code), unpacked.substr(entry.start, entry.end - entry.start)});
    }
    return texts;
}

const std::vector<BundleText>& unpack_translations() {
    // The unpacked text lives as long as the process: every catalogue text is a view into it.
    static const std::string* unpacked = nullptr;
    static const std::vector<BundleText> texts = [] {
        auto decoded = decode_bundle(embedded_bundle_bytes());
        if (!decoded) {
            emit_stderr_line("translations: unpacking failed (" + decoded.error() + ")");
            return std::vector<BundleText>{};
        }
        // Moved to its final place before the cutting, since the views point into this string.
        unpacked = new std::string(std::move(*decoded));
        return cut_bundle(*unpacked, embedded_bundle_index());
    }();
    return texts;
}

}  // namespace kzo::i18n
