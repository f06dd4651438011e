/*
 * Names ipc.json's path from the data folder as it stands at each call, and makes tokens from
 * random bytes.
 */
#include "ipc/endpoint.hpp"

#include "ipc/data_folder.hpp"
#include "platform/secrets/random.hpp"

namespace kzo::ipc {

std::optional<std::filesystem::path> endpoint_file_path() {
    auto folder = data_folder();
    if (!folder) return std::nullopt;
    return *folder / "ipc.json";
}

std::string make_token() {
    return platform::random_hex(32);
}

}  // namespace kzo::ipc
