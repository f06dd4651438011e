#pragma once
// The sentence of each refusal of the reader and the record codecs, and the values it names, so the English
// message and a wording in another language fill the same placeholders.

#include <span>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "platform/text/named_fill.hpp"

namespace kzo::json {

// The kind's English sentence, with "{found}", "{length}", "{field}" and "{expected}" for the reason's
// values; empty for Other.
std::string_view error_source(ErrorKind kind);

using SentenceFiller = std::string (*)(std::string_view sentence,
                                       std::span<const platform::NamedText> values);

// The sentence (the kind's source or its translation) filled by `fill` with the reason's values.
std::string reason_sentence(const ErrorReason& reason, std::string_view sentence, SentenceFiller fill);

// The kind's English sentence with the values in place: the message an error with this reason holds.
std::string reason_english(const ErrorReason& reason);

}  // namespace kzo::json
