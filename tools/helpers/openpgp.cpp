/*
 * Checks a detached OpenPGP signature over a piece of data against the keys of a public key block.
 * verify_openpgp drives it: read_key_block and read_signature both go through dearmour and
 * read_packets, the first giving keys with their expiry, signing right and revocation, the second
 * one signature. candidate then picks the keys that may have made the signature, and the hash of
 * the data goes to verify_rsa or verify_ed25519. The parsers answer malformed input with an empty
 * result, which ends as false. Version 4 keys and signatures are read, with SHA-256 or SHA-512 as
 * the signature's hash.
 */
#include "tools/helpers/openpgp.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>
#include <memory>

#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {

using Bytes = std::string;

// --- Armour -------------------------------------------------------------------------------------------

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // The padding sign '=' ends up here too, so base64_decode has to look for it before it calls.
    return -1;
}

// Standard alphabet, canonical padding.
std::optional<Bytes> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (c == '=') {
                // Padding may stand only in the last group, at its third or fourth place.
                if (i + 4 != text.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                if (pad) return std::nullopt;
                v[k] = base64_value(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // Four 6-bit values make 24 bits, of which the padding drops the last one or two bytes.
        // "TQ==" gives 19, 16, 0, 0, so n is 0x4D0000 and one byte, "M", is written. "TR==" would
        // give the same byte, but its 17 has a low bit set and is refused below.
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>(n >> 16);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
        if (pad < 1) out += static_cast<char>(n & 0xff);
        // Canonical: the bits the padding drops are zero.
        if ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xf))) return std::nullopt;
    }
    return out;
}

// The CRC-24 of OpenPGP armour, computed bit by bit from the top. A bit shifted out to position 24
// folds the polynomial in, and as the polynomial has that bit set as well, the XOR clears it and
// the value stays within 24 bits.
std::uint32_t crc24(std::string_view data) {
    std::uint32_t crc = 0xB704CE;
    for (unsigned char c : data) {
        crc ^= static_cast<std::uint32_t>(c) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

// The lines are views into the text, which must outlive them. Trailing blanks and carriage returns
// are cut so that the armour's first and last line can be compared exactly, whatever the line
// endings.
std::vector<std::string_view> armour_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The bound is inclusive so that text ending in a newline still yields a last, empty line:
    // "a\n" gives "a" and "".
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// --- Packets ------------------------------------------------------------------------------------------

struct Reader {
    std::string_view data;
    // Never passes data.size(), as be and take compare with left() before they advance; otherwise
    // the subtraction in left() would wrap around.
    std::size_t at = 0;
    std::size_t left() const { return data.size() - at; }
    // Reads n bytes as a big-endian number, n being at most 4 to fit the result. A short read
    // gives none and leaves the position where it was.
    std::optional<std::uint32_t> be(int n) {
        if (left() < static_cast<std::size_t>(n)) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data[at++]);
        return v;
    }
    std::optional<std::string_view> take(std::size_t n) {
        if (left() < n) return std::nullopt;
        std::string_view v = data.substr(at, n);
        at += n;
        return v;
    }
};

// Reads a length of one, two or five bytes. The flag tells packets from subpackets: for packets
// (true) a first byte of 224 to 254 announces a partial body and is refused, for subpackets
// (false) it still starts a two-byte length. The bytes 193 and 10 give (1 << 8) + 10 + 192 = 458;
// the added 192 makes this form continue where the one-byte form ends.
std::optional<std::size_t> new_length(Reader& r, bool allow_partial_refusal) {
    auto first = r.be(1);
    if (!first) return std::nullopt;
    if (*first < 192) return *first;
    if (*first < 224 || (!allow_partial_refusal && *first < 255)) {
        auto second = r.be(1);
        if (!second) return std::nullopt;
        return ((*first - 192) << 8) + *second + 192;
    }
    if (*first == 255) return r.be(4);
    return std::nullopt;  // partial body lengths
}

// A multiprecision integer is a 16-bit bit count followed by just enough bytes. The count must
// match the top set bit exactly: 9 bits take two bytes, and the first must be 1, as (2 - 1) * 8 +
// 1 = 9. A leading zero byte therefore never gets through, and zero is an empty string.
std::optional<Bytes> read_mpi(Reader& r) {
    auto bits = r.be(2);
    if (!bits) return std::nullopt;
    auto bytes = r.take((*bits + 7) / 8);
    if (!bytes) return std::nullopt;
    if (bytes->empty()) return *bits == 0 ? std::optional<Bytes>(Bytes()) : std::nullopt;
    unsigned first = static_cast<unsigned char>(bytes->front());
    unsigned len = 0;
    while (first >> len) ++len;
    if (*bits != (bytes->size() - 1) * 8 + len) return std::nullopt;
    return Bytes(*bytes);
}

// Hashes the parts as if they were joined, without copying them together. A failure gives an empty
// string, which the callers catch by checking the size.
Bytes digest(const EVP_MD* md, std::initializer_list<std::string_view> parts) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return {};
    for (std::string_view p : parts) EVP_DigestUpdate(ctx.get(), p.data(), p.size());
    if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) return {};
    return Bytes(reinterpret_cast<char*>(out), len);
}

// The algorithm decides which numbers are filled: n and e for 1, point for 22. The other fields
// mean something only when valid is set, as read_public_key may stop halfway.
struct PublicKey {
    bool valid = false;
    std::uint8_t algo = 0;
    Bytes n, e, point;
    Bytes fingerprint;
    Bytes key_id;
    std::uint32_t created = 0;
};

PublicKey read_public_key(std::string_view body) {
    PublicKey k;
    // Six bytes cover the version, the creation time and the algorithm, so the two reads below can
    // be dereferenced unchecked. The upper limit keeps the length within the two bytes that the
    // fingerprint gives it.
    if (body.size() < 6 || body.size() >= 65536 || static_cast<unsigned char>(body[0]) != 4) return k;
    Reader r{body, 1};
    k.created = *r.be(4);
    k.algo = static_cast<std::uint8_t>(*r.be(1));
    if (k.algo == 1) {
        auto n = read_mpi(r);
        auto e = n ? read_mpi(r) : std::nullopt;
        if (!e) return k;
        k.n = *n;
        k.e = *e;
    } else if (k.algo == 22) {
        static constexpr std::string_view kOid{"\x2B\x06\x01\x04\x01\xDA\x47\x0F\x01", 9};
        auto oid_len = r.be(1);
        auto oid = oid_len && *oid_len == 9 ? r.take(9) : std::nullopt;
        if (!oid || *oid != kOid) return k;
        auto point = read_mpi(r);
        // The point comes as 33 bytes, the first of which must be 0x40. Cutting it off leaves the
        // 32 bytes that verify_ed25519 passes on without checking their number.
        if (!point || point->size() != 33 || static_cast<unsigned char>((*point)[0]) != 0x40) return k;
        k.point = point->substr(1);
    } else {
        return k;
    }
    if (r.left() != 0) return k;
    // The fingerprint of a version 4 key is the SHA-1 of 0x99, the body length in two bytes and
    // the body. A body of 269 bytes puts 0x01 0x0D after the 0x99. The key ID is the last 8 of the
    // 20 bytes.
    const char head[3] = {static_cast<char>(0x99), static_cast<char>(body.size() >> 8),
                          static_cast<char>(body.size() & 0xff)};
    k.fingerprint = digest(EVP_sha1(), {std::string_view(head, 3), body});
    if (k.fingerprint.size() != 20) return k;
    k.key_id = k.fingerprint.substr(12);
    k.valid = true;
    return k;
}

// What usable needs from a signature packet inside a key block. The optional fields keep "not
// stated" apart from zero.
struct Binding {
    std::uint8_t type = 0;
    std::uint32_t created = 0;
    std::optional<std::uint32_t> key_expiration;
    std::optional<std::uint8_t> flags;
    std::optional<Bytes> issuer;
};

struct KeyEntry {
    PublicKey key;
    bool primary = false;
    std::vector<Binding> bindings;
};

// Walks one subpacket area; `each(type, critical, hashed, body)` returns false to refuse.
template <class F>
bool walk_area(std::string_view area, bool hashed, F&& each) {
    Reader r{area};
    while (r.left() > 0) {
        auto len = new_length(r, false);
        // The length counts the type byte, so zero would leave no sub[0] to read.
        if (!len || *len == 0) return false;
        auto sub = r.take(*len);
        if (!sub) return false;
        std::uint8_t type = static_cast<std::uint8_t>(static_cast<unsigned char>((*sub)[0]) & 0x7f);
        bool critical = static_cast<unsigned char>((*sub)[0]) & 0x80;
        if (!each(type, critical, hashed, sub->substr(1))) return false;
    }
    return true;
}

// Reads four bytes without a length check; callers compare the size first.
std::uint32_t be32(std::string_view b) {
    return (std::uint32_t(static_cast<unsigned char>(b[0])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(b[1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(b[2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(b[3]));
}

std::optional<Binding> read_binding(std::string_view body) {
    if (body.size() < 4 || static_cast<unsigned char>(body[0]) != 4) return std::nullopt;
    Binding b;
    b.type = static_cast<std::uint8_t>(body[1]);
    Reader r{body, 4};
    auto each = [&](std::uint8_t type, bool, bool hashed, std::string_view sub) {
        if (type == 2 && hashed) {
            if (sub.size() < 4) return false;
            b.created = be32(sub);
        } else if (type == 9 && hashed) {
            if (sub.size() < 4) return false;
            b.key_expiration = be32(sub);
        } else if (type == 27 && hashed) {
            b.flags = sub.empty() ? 0 : static_cast<std::uint8_t>(sub[0]);
        } else if (type == 16) {
            if (sub.size() < 8) return false;
            b.issuer = Bytes(sub.substr(0, 8));
        } else if (type == 33) {
            if (sub.empty()) return false;
            if (static_cast<unsigned char>(sub[0]) == 4) {
                if (sub.size() < 21) return false;
                // A version 4 fingerprint ends in the key ID, so both issuer forms come down to
                // the same 8 bytes that read_public_key stores as key_id.
                b.issuer = Bytes(sub.substr(sub.size() - 8));
            }
        }
        return true;
    };
    for (bool hashed : {true, false}) {
        auto len = r.be(2);
        auto area = len ? r.take(*len) : std::nullopt;
        if (!area || !walk_area(*area, hashed, each)) return std::nullopt;
    }
    return b;
}

struct UsableKey {
    PublicKey key;
    std::optional<std::int64_t> expiry;
    bool may_sign = false;
    bool revoked = false;
};

// Condenses a key and its signatures into what candidate asks about. A key that could not be read
// gives none and drops out, without spoiling the rest of the block. When no flags are stated, a
// primary key may sign and a subkey may not.
std::optional<UsableKey> usable(const KeyEntry& entry, const Bytes& primary_id) {
    if (!entry.key.valid) return std::nullopt;
    UsableKey u{entry.key, {}, entry.primary, false};
    const Binding* best = nullptr;
    for (const Binding& b : entry.bindings) {
        // Signatures naming another issuer, such as certifications by other people's keys, have no
        // say in the key's rights or expiry.
        if (b.issuer && *b.issuer != primary_id) continue;
        if (b.type == 0x20 || b.type == 0x28) u.revoked = true;
        bool right = entry.primary ? (b.type == 0x1F || (b.type >= 0x10 && b.type <= 0x13)) : b.type == 0x18;
        // The newest fitting signature decides; at equal times the one later in the block wins.
        // Revocation above does not depend on this choice.
        if (right && (!best || b.created >= best->created)) best = &b;
    }
    if (best && best->flags) u.may_sign = (*best->flags & 0x02) != 0;
    // The period counts from the key's creation, not the signature's: 1700000000 plus 63072000
    // gives 1763072000. Zero means no expiry, and 64 bits are needed because the sum of two 32-bit
    // values can overflow.
    if (best && best->key_expiration && *best->key_expiration != 0)
        u.expiry = std::int64_t(entry.key.created) + *best->key_expiration;
    return u;
}

std::optional<std::vector<UsableKey>> read_key_block(std::string_view armoured) {
    auto bytes = dearmour(armoured, "PUBLIC KEY BLOCK");
    if (!bytes) return std::nullopt;
    auto packets = read_packets(*bytes);
    // Requiring a primary key in front also guarantees that entries.back() exists once a signature
    // packet is met.
    if (!packets || packets->empty() || (*packets)[0].tag != 6) return std::nullopt;
    std::vector<KeyEntry> entries;
    for (std::size_t i = 0; i < packets->size(); ++i) {
        const Packet& p = (*packets)[i];
        if (p.tag == 6) {
            if (i != 0) return std::nullopt;
            entries.push_back(KeyEntry{read_public_key(p.body), true, {}});
        } else if (p.tag == 14) {
            // A subkey that cannot be read is still added, so that the signatures after it attach
            // to it and not to the key before.
            entries.push_back(KeyEntry{read_public_key(p.body), false, {}});
        } else if (p.tag == 2) {
            if (auto b = read_binding(p.body)) entries.back().bindings.push_back(*b);
        }
    }
    // The primary key's ID is what usable compares issuers with, so nothing can be judged without
    // it.
    if (!entries[0].key.valid) return std::nullopt;
    std::vector<UsableKey> keys;
    for (const KeyEntry& e : entries)
        if (auto u = usable(e, entries[0].key.key_id)) keys.push_back(std::move(*u));
    return keys;
}

// numbers holds one value for algorithm 1 and two for 22; read_signature guarantees this, and the
// verify functions index it unchecked.
struct Signature {
    std::uint8_t pk_algo = 0;
    std::uint8_t hash_algo = 0;
    Bytes hashed_part;
    Bytes left16;
    std::optional<std::uint32_t> created;
    std::uint32_t expiration = 0;
    std::optional<Bytes> issuer;
    std::optional<Bytes> issuer_fpr;
    std::vector<Bytes> numbers;
};

// Stricter than read_binding: sizes must be exact, a second creation time is refused, and so is a
// critical subpacket that is not handled here. Creation and expiration count only in the hashed
// area, because the signature does not cover the other one.
bool read_signature_subpackets(Reader& r, Signature& s) {
    bool ok = true;
    auto each = [&](std::uint8_t type, bool critical, bool hashed, std::string_view sub) {
        if (type == 2 && hashed) {
            if (sub.size() != 4 || s.created) return false;
            s.created = be32(sub);
        } else if (type == 3 && hashed) {
            if (sub.size() != 4) return false;
            s.expiration = be32(sub);
        } else if (type == 16) {
            if (sub.size() != 8) return false;
            s.issuer = Bytes(sub);
        } else if (type == 33) {
            if (sub.size() != 21 || static_cast<unsigned char>(sub[0]) != 4) return false;
            s.issuer_fpr = Bytes(sub.substr(1));
        } else if (critical) {
            return false;
        }
        return true;
    };
    for (bool hashed : {true, false}) {
        auto len = r.be(2);
        auto area = len ? r.take(*len) : std::nullopt;
        if (!area || !walk_area(*area, hashed, each)) return false;
        // The reader has just passed the hashed area, so this prefix is the part of the body that
        // goes into the hash. An area of 30 bytes gives 4 + 2 + 30 = 36.
        if (hashed) s.hashed_part = Bytes(r.data.substr(0, r.at));
    }
    return ok;
}

std::optional<Signature> read_signature(std::string_view input) {
    auto bytes = dearmour(input, "SIGNATURE");
    if (!bytes) return std::nullopt;
    auto packets = read_packets(*bytes);
    if (!packets || packets->size() != 1 || (*packets)[0].tag != 2) return std::nullopt;
    std::string_view body = (*packets)[0].body;
    // Byte 1 is the signature type; 0 stands for a signature over binary data, so the data is
    // hashed as it is, with no change to line endings.
    if (body.size() < 4 || static_cast<unsigned char>(body[0]) != 4 || body[1] != 0) return std::nullopt;
    Signature s;
    s.pk_algo = static_cast<std::uint8_t>(body[2]);
    s.hash_algo = static_cast<std::uint8_t>(body[3]);
    Reader r{body, 4};
    // candidate dereferences the creation time, so a signature without one must end here.
    if (!read_signature_subpackets(r, s) || !s.created) return std::nullopt;
    auto left = r.take(2);
    if (!left) return std::nullopt;
    s.left16 = Bytes(*left);
    int count = s.pk_algo == 1 ? 1 : s.pk_algo == 22 ? 2 : 0;
    if (count == 0) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        auto n = read_mpi(r);
        if (!n) return std::nullopt;
        s.numbers.push_back(std::move(*n));
    }
    if (r.left() != 0) return std::nullopt;
    return s;
}

// read_mpi gives numbers without leading zeros, while the OpenSSL calls expect a fixed width. A
// 31-byte value padded to 32 gets one zero byte in front; one that is too long gives none.
std::optional<Bytes> left_pad(const Bytes& b, std::size_t length) {
    if (b.size() > length) return std::nullopt;
    return Bytes(length - b.size(), '\0') + b;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PkeyPtr rsa_key(const Bytes& n, const Bytes& e) {
    PkeyPtr none(nullptr, EVP_PKEY_free);
    if (n.empty() || e.empty() || n[0] == 0 || e[0] == 0) return none;
    // Counts the modulus bits exactly: 256 bytes starting with 0x80 or more make 2048 bits, while
    // a first byte of 0x40 makes 2047 and is refused. The loop ends because the first byte is
    // known not to be zero.
    std::size_t bits = n.size() * 8;
    for (unsigned c = static_cast<unsigned char>(n[0]); !(c & 0x80); c <<= 1) --bits;
    if (bits < 2048 || bits > 8192) return none;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn_n(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), int(n.size()), nullptr), BN_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn_e(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), int(e.size()), nullptr), BN_free);
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
    if (!bn_n || !bn_e || !bld) return none;
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get());
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get());
    // The builder refers to the two BIGNUMs until this call, so they must not be freed earlier.
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                   OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return none;
    return PkeyPtr(key, EVP_PKEY_free);
}

bool verify_rsa(const PublicKey& k, const Signature& s, const Bytes& hash) {
    auto sig = left_pad(s.numbers[0], k.n.size());
    if (!sig) return false;
    PkeyPtr key = rsa_key(k.n, k.e);
    if (!key) return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    // The hash is already computed, and naming the digest here tells OpenSSL which identifier to
    // expect inside the PKCS#1 padding.
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), s.hash_algo == 8 ? EVP_sha256() : EVP_sha512()) != 1)
        return false;
    // Errors can come back as negative numbers, so only 1 counts as success.
    return EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                           reinterpret_cast<const unsigned char*>(hash.data()), hash.size()) == 1;
}

bool verify_ed25519(const PublicKey& k, const Signature& s, const Bytes& hash) {
    auto r = left_pad(s.numbers[0], 32);
    auto sv = left_pad(s.numbers[1], 32);
    if (!r || !sv) return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(k.point.data()), 32),
                EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null. The message it checks is the OpenPGP hash
    // itself, against a 64-byte signature made of the two padded halves.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    Bytes sig = *r + *sv;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(hash.data()), hash.size()) == 1;
}

// The key's expiry is held against the signature's creation, so a signature made in time outlives
// its key. The signature's own expiration is held against now: created at 1000 with 500 seconds,
// it passes at 1499 and fails at 1500. Issuer details narrow the choice only when present. Equal
// algorithms ensure that the verify functions find the numbers they index.
bool candidate(const UsableKey& u, const Signature& s, std::int64_t now) {
    const std::int64_t created = *s.created;
    if (!u.may_sign || u.revoked || created < u.key.created) return false;
    if (u.expiry && *u.expiry <= created) return false;
    if (u.key.algo != s.pk_algo) return false;
    if (s.issuer && *s.issuer != u.key.key_id) return false;
    if (s.issuer_fpr && *s.issuer_fpr != u.key.fingerprint) return false;
    if (s.expiration != 0 && !(now < created + std::int64_t(s.expiration))) return false;
    return s.hash_algo == 8 || s.hash_algo == 10;
}

}  // namespace

std::optional<std::string> dearmour(std::string_view input, std::string_view label) {
    // A set top bit marks a binary packet header, which ASCII armour can never start with, so such
    // input is returned unchanged.
    if (!input.empty() && (static_cast<unsigned char>(input[0]) & 0x80)) return std::string(input);
    if (!platform::is_valid_utf8(input)) return std::nullopt;
    const std::string head = "-----BEGIN PGP " + std::string(label) + "-----";
    const std::string tail = "-----END PGP " + std::string(label) + "-----";
    std::vector<std::string_view> lines = armour_lines(input);
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != head) ++i;
    if (i == lines.size()) return std::nullopt;
    // Header lines run up to the first empty line, which the next loop steps over. Text without
    // that empty line never reaches the data and gives none.
    for (++i; i < lines.size() && !lines[i].empty(); ++i)
        if (lines[i].find(": ") == std::string_view::npos) return std::nullopt;
    std::string joined;
    std::optional<std::string> check;
    for (++i; i < lines.size(); ++i) {
        if (lines[i] == tail) {
            // The checksum is optional, but one that is present must match. Anything after the end
            // line is ignored.
            auto data = base64_decode(joined);
            if (!data) return std::nullopt;
            if (check) {
                std::uint32_t want = (std::uint32_t(static_cast<unsigned char>((*check)[0])) << 16) |
                                     (std::uint32_t(static_cast<unsigned char>((*check)[1])) << 8) |
                                     std::uint32_t(static_cast<unsigned char>((*check)[2]));
                if (crc24(*data) != want) return std::nullopt;
            }
            return data;
        }
        if (check) return std::nullopt;  // the checksum line comes right before the end
        if (!lines[i].empty() && lines[i][0] == '=') {
            check = base64_decode(lines[i].substr(1));
            if (!check || check->size() != 3) return std::nullopt;
        } else {
            // Lines are joined before decoding, since a group of four characters may run across a
            // line break.
            joined += lines[i];
        }
    }
    return std::nullopt;
}

std::optional<std::vector<Packet>> read_packets(std::string_view bytes) {
    std::vector<Packet> out;
    Reader r{bytes};
    while (r.left() > 0) {
        // The loop condition guarantees this byte. Empty input yields an empty list, which both
        // callers refuse.
        unsigned first = *r.be(1);
        if (!(first & 0x80)) return std::nullopt;
        Packet p;
        std::optional<std::size_t> len;
        if (first & 0x40) {
            p.tag = static_cast<std::uint8_t>(first & 0x3f);
            len = new_length(r, true);
        } else {
            // In the old header format the low two bits choose the length's size and 3 means no
            // stated length, which is refused. 0x99 gives tag 6 and type 1, hence a two-byte
            // length.
            p.tag = static_cast<std::uint8_t>((first >> 2) & 0x0f);
            int type = first & 0x3;
            if (type == 3) return std::nullopt;
            len = r.be(type == 0 ? 1 : type == 1 ? 2 : 4);
        }
        if (!len) return std::nullopt;
        auto body = r.take(*len);
        if (!body) return std::nullopt;
        p.body = std::string(*body);
        out.push_back(std::move(p));
    }
    return out;
}

bool verify_openpgp(std::string_view key_block, std::string_view data, std::string_view signature,
                    std::int64_t now) {
    auto keys = read_key_block(key_block);
    auto sig = keys ? read_signature(signature) : std::nullopt;
    if (!sig) return false;
    const std::size_t hashed_len = sig->hashed_part.size();
    // Version 4 signatures end the hashed input with 4, 0xFF and the length of the hashed part in
    // four big-endian bytes; 36 gives 04 FF 00 00 00 24.
    const char trailer[6] = {4,
                             static_cast<char>(0xff),
                             static_cast<char>(hashed_len >> 24),
                             static_cast<char>(hashed_len >> 16),
                             static_cast<char>(hashed_len >> 8),
                             static_cast<char>(hashed_len)};
    for (const UsableKey& u : *keys) {
        if (!candidate(u, *sig, now)) continue;
        const EVP_MD* md = sig->hash_algo == 8 ? EVP_sha256() : EVP_sha512();
        Bytes hash = digest(md, {data, sig->hashed_part, std::string_view(trailer, 6)});
        // The signature carries the first two bytes of its hash, which sorts out a mismatch before
        // the costly key operation. The size check comes first because a failed digest is empty.
        if (hash.size() < 2 || hash.substr(0, 2) != sig->left16) continue;
        bool ok = u.key.algo == 1 ? verify_rsa(u.key, *sig, hash) : verify_ed25519(u.key, *sig, hash);
        // One matching key is enough; a failed one only moves on to the next.
        if (ok) return true;
    }
    return false;
}

}  // namespace kzo::tools
