#pragma once
// A download's checksum: its algorithm, its digest and where it came from. Apart from the download record
// (item.hpp) so that a download's options name it without the list file's records.

#include <cstdint>
#include <string>
#include <string_view>

namespace kzo::model {

enum class HashAlgo : std::uint8_t { Crc32, Md5, Sha1, Sha256, Sha512 };
enum class HashOrigin : std::uint8_t { User, Published, Server };

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512": what user texts put for the algorithm.
std::string_view hash_algo_display_name(HashAlgo algo);

struct Hash {
    HashAlgo algo = HashAlgo::Sha256;
    std::string value;  // the digest's bytes
    HashOrigin origin = HashOrigin::User;
    bool operator==(const Hash&) const = default;
};

}  // namespace kzo::model
