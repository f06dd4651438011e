/*
 * Reads the JSON answer to an add into an AddAnswer: the description ties each member to its JSON
 * name, and read_add_answer runs the generic reader over it and reduces a failure to its text.
 */
#include "ipc/add_answer.hpp"

#include <array>

#include "json/record.hpp"

namespace kzo {

template <>
struct json::Record<ipc::AddAnswer> {
    using C = ipc::AddAnswer;
    static constexpr std::string_view name = "AddAnswer";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::id>("id").omit(json::Omit::WhenAbsent),
        json::field<&C::pending>("pending").required(),
    });
};

namespace ipc {

std::expected<AddAnswer, std::string> read_add_answer(std::string_view text) {
    auto read = json::read_text<AddAnswer>(text, json::ParseOptions{}, json::ReadOptions{});
    if (!read) return std::unexpected(read.error().text());
    return *read;
}

}  // namespace ipc
}  // namespace kzo
