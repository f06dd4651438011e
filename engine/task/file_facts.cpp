/*
 * Reads validators from response headers and weighs an answer against the known facts, with an
 * absent value kept as none throughout.
 */
#include "engine/task/file_facts.hpp"

namespace kzo::engine {

namespace {

template <class T>
bool both_and_differ(const std::optional<T>& a, const std::optional<T>& b) {
    // A known size of 1000 differs from 1200, but not from an answer without a size.
    return a && b && *a != *b;
}

std::optional<std::string> header_text(const net::HeaderPairs& headers, std::string_view name) {
    const auto value = net::header_value(headers, name);
    if (!value) return std::nullopt;
    // Copied into its own string, so the validators don't depend on the headers.
    return std::string(*value);
}

}  // namespace

Validators validators_of(const net::HeaderPairs& headers) {
    return Validators{header_text(headers, "ETag"), header_text(headers, "Last-Modified")};
}

bool contradicts(const FileFacts& known, const AnswerFacts& answer, bool ignore_mtime) {
    if (both_and_differ(known.size, answer.size)) return true;
    if (both_and_differ(known.validators.etag, answer.validators.etag)) return true;
    return !ignore_mtime && both_and_differ(known.validators.last_modified, answer.validators.last_modified);
}

std::optional<std::string> if_range_validator(const Validators& validators) {
    // A weak ETag may not stand in an If-Range.
    if (validators.etag && !validators.etag->starts_with("W/")) return validators.etag;
    // An ETag of W/"abc" ends here: the date is given, or none without one.
    return validators.last_modified;
}

}  // namespace kzo::engine
