// The endpoint record's JSON form; the file's path and the token live in endpoint.cpp.
#include <array>

#include "ipc/endpoint.hpp"
#include "json/record.hpp"

namespace kzo {

template <>
struct json::Record<ipc::Endpoint> {
    using C = ipc::Endpoint;
    static constexpr std::string_view name = "Endpoint";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::port>("port").required(),
        json::field<&C::token>("token").required(),
        json::field<&C::pid>("pid").required(),
    });
};

namespace ipc {

std::string serialize_endpoint(const Endpoint& endpoint) {
    auto text = json::write_text(endpoint);
    return text ? std::move(*text) : std::string();
}

std::expected<Endpoint, std::string> deserialize_endpoint(std::string_view bytes) {
    // The file is read as a stream reader of text would: one value, a fourth array element is
    // "trailing characters" where it starts. A byte-order mark is not skipped.
    auto endpoint = json::read_text<Endpoint>(
        bytes, json::ParseOptions{},
        json::ReadOptions{.extra_elements = json::ExtraElements::TrailingCharacters});
    if (!endpoint) return std::unexpected(endpoint.error().text());
    return std::move(*endpoint);
}

}  // namespace ipc

}  // namespace kzo
