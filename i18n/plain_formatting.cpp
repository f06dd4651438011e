#include "i18n/icu_formatting.hpp"

namespace kzo::i18n {

namespace {

std::shared_ptr<const NumberData> no_numbers(const std::string&, NumberSample&) {
    return nullptr;
}
std::optional<std::string> no_integer(const NumberData&, std::uint64_t, SeparatorOverrides) {
    return std::nullopt;
}
std::optional<std::string> no_fixed(const NumberData&, const std::string&, int, SeparatorOverrides) {
    return std::nullopt;
}
std::set<std::string> no_languages() {
    return {};
}
std::optional<std::string> no_rules(const std::string&, bool) {
    return std::nullopt;
}

}  // namespace

const IcuFormatting& plain_formatting() {
    static constexpr IcuFormatting table{no_numbers, no_integer, no_fixed, no_languages, no_rules};
    return table;
}

}  // namespace kzo::i18n
