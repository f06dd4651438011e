#include "engine/part/server_checksum.hpp"

#include <array>
#include <string>
#include <string_view>

#include "engine/net/http/request.hpp"
#include "platform/secrets/seal.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// Strongest first.
constexpr std::array<HashAlgo, 3> kPreference = {HashAlgo::Sha512, HashAlgo::Sha256, HashAlgo::Md5};

std::optional<HashAlgo> algo_named(std::string_view name) {
    const std::string lower = platform::to_ascii_lower(platform::trim_ascii_whitespace(name));
    if (lower == "sha-512") return HashAlgo::Sha512;
    if (lower == "sha-256") return HashAlgo::Sha256;
    if (lower == "md5") return HashAlgo::Md5;
    return std::nullopt;
}

// The digest's bytes when the Base64 reads and the length is the algorithm's.
std::optional<std::string> digest_of(HashAlgo algo, std::string_view base64) {
    auto bytes = platform::base64_decode(platform::trim_ascii_whitespace(base64));
    if (!bytes || bytes->size() != digest_length(algo)) return std::nullopt;
    return bytes;
}

// What the headers offer, one slot per algorithm of kPreference.
struct Offers {
    std::array<std::optional<std::string>, kPreference.size()> digests;

    void add(HashAlgo algo, std::optional<std::string> digest) {
        if (!digest) return;
        for (std::size_t i = 0; i < kPreference.size(); ++i) {
            if (kPreference[i] == algo && !digests[i]) digests[i] = std::move(digest);
        }
    }
    std::optional<Hash> best() const {
        for (std::size_t i = 0; i < kPreference.size(); ++i) {
            if (digests[i]) return Hash{kPreference[i], *digests[i], HashOrigin::Server};
        }
        return std::nullopt;
    }
};

// Calls `each(name, value)` for every "name=value" member of a comma list in every header of that name.
template <class Each>
void for_each_member(const net::HeaderPairs& headers, std::string_view header, Each each) {
    for (const auto& [name, value] : headers) {
        if (!platform::equal_ignoring_ascii_case(name, header)) continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view member = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            const auto equals = member.find('=');
            if (equals == std::string_view::npos) continue;
            each(platform::trim_ascii_whitespace(member.substr(0, equals)),
                 platform::trim_ascii_whitespace(member.substr(equals + 1)));
        }
    }
}

bool whole_representation(std::uint16_t status, const net::HeaderPairs& headers) {
    if (status == 200) return true;
    if (status != 206) return false;
    const auto range = net::parse_content_range(headers);
    return range && range->total && range->first == 0 && range->last + 1 == *range->total;
}

}  // namespace

std::optional<Hash> server_checksum(std::uint16_t status, const net::HeaderPairs& headers) {
    if (!whole_representation(status, headers)) return std::nullopt;
    if (const auto encoding = net::header_value(headers, "Content-Encoding")) {
        const auto coding = platform::trim_ascii_whitespace(*encoding);
        if (!coding.empty() && !platform::equal_ignoring_ascii_case(coding, "identity")) return std::nullopt;
    }
    Offers offers;
    // RFC 9530: a dictionary of byte sequences, "sha-256=:<base64>:".
    for_each_member(headers, "Repr-Digest", [&](std::string_view name, std::string_view value) {
        const auto algo = algo_named(name);
        if (!algo || value.size() < 2 || value.front() != ':' || value.back() != ':') return;
        offers.add(*algo, digest_of(*algo, value.substr(1, value.size() - 2)));
    });
    if (auto best = offers.best()) return best;
    // RFC 3230: "SHA-256=<base64>".
    for_each_member(headers, "Digest", [&](std::string_view name, std::string_view value) {
        if (const auto algo = algo_named(name)) offers.add(*algo, digest_of(*algo, value));
    });
    for (const auto& [name, value] : headers) {
        if (platform::equal_ignoring_ascii_case(name, "Content-MD5"))
            offers.add(HashAlgo::Md5, digest_of(HashAlgo::Md5, value));
    }
    // Cloud storage: "crc32c=<base64>,md5=<base64>", often as two headers.
    for_each_member(headers, "x-goog-hash", [&](std::string_view name, std::string_view value) {
        if (platform::equal_ignoring_ascii_case(name, "md5"))
            offers.add(HashAlgo::Md5, digest_of(HashAlgo::Md5, value));
    });
    return offers.best();
}

}  // namespace kzo::engine
