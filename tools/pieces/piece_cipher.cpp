#include "tools/pieces/piece_cipher.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace kzo::tools {
namespace {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::expected<void, transfer_failure::Undecryptable> decrypt_piece_data(
    std::vector<std::uint8_t>& data, const std::array<std::uint8_t, 16>& key,
    const std::array<std::uint8_t, 16>& iv) {
    if (data.empty() || data.size() % 16 != 0 || data.size() > 0x7ffffff0u)
        return std::unexpected(transfer_failure::Undecryptable{});
    // The cipher's copy of the key is wiped when the context is freed; so is ours.
    std::array<std::uint8_t, 16> key_copy = key;
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    bool ok = ctx &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key_copy.data(), iv.data()) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
    int written = 0;
    ok = ok &&
         EVP_DecryptUpdate(ctx.get(), data.data(), &written, data.data(), static_cast<int>(data.size())) == 1;
    OPENSSL_cleanse(key_copy.data(), key_copy.size());
    if (!ok || static_cast<std::size_t>(written) != data.size())
        return std::unexpected(transfer_failure::Undecryptable{});
    const std::uint8_t pad = data.back();
    if (pad >= 1 && pad <= 16 && data.size() >= pad) data.resize(data.size() - pad);
    return {};
}

std::expected<std::array<std::uint8_t, 16>, transfer_failure::KeySize> key_from_answer(
    const std::vector<std::uint8_t>& body) {
    if (body.size() != 16) return std::unexpected(transfer_failure::KeySize{body.size(), false});
    std::array<std::uint8_t, 16> key{};
    std::copy(body.begin(), body.end(), key.begin());
    return key;
}

}  // namespace kzo::tools
