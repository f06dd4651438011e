#include "engine/resolve/first_answer.hpp"

#include <asio/post.hpp>

#include <utility>

#include "engine/naming/content_disposition.hpp"
#include "engine/resolve/first_answer_hold.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

std::optional<OpenFirstAnswer> FirstAnswerHold::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(open_, std::nullopt);
}

FirstAnswerHold::~FirstAnswerHold() {
    drop();
}

void FirstAnswerHold::drop() {
    auto open = take();
    if (!open) return;
    auto strand = open->strand;
    auto release = [held = std::make_shared<OpenFirstAnswer>(std::move(*open))]() mutable { held.reset(); };
    asio::post(strand, std::move(release));
}

bool FirstAnswerHold::holds() const {
    std::lock_guard lock(mutex_);
    return open_.has_value();
}

std::string FirstAnswer::file_name() const {
    return file_name_for(final_url.empty() ? url : final_url, &hints);
}

void FirstAnswer::close() {
    if (open) open->drop();
    open.reset();
}

FirstAnswer FirstAnswer::summary() const {
    FirstAnswer copy = *this;
    copy.open.reset();
    return copy;
}

RangeSupport range_support_of(std::uint16_t status, const net::HeaderPairs& headers,
                              std::optional<std::uint64_t> length) {
    if (status == 206) return RangeSupport::Yes;
    const auto encoding = net::header_value(headers, "Content-Encoding");
    if (encoding &&
        !platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*encoding), "identity")) {
        return RangeSupport::No;
    }
    if (!length) return RangeSupport::No;
    const auto accept = net::header_value(headers, "Accept-Ranges");
    if (accept && platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*accept), "none"))
        return RangeSupport::No;
    if (accept && platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*accept), "bytes")) {
        return RangeSupport::Probable;
    }
    return RangeSupport::Unknown;
}

NamingHints naming_hints_of(const net::HeaderPairs& headers) {
    NamingHints hints;
    if (const auto disposition = net::header_value(headers, "Content-Disposition")) {
        hints.disposition_name = disposition_file_name(*disposition);
    }
    if (const auto type = net::header_value(headers, "Content-Type")) hints.mime = std::string(*type);
    return hints;
}

}  // namespace kzo::engine
