#include "extract/remote_zip.hpp"

#include <algorithm>

#include "engine/failure/download_failure.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/page_request.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/one_off_client.hpp"

namespace kzo::extract {

namespace {

using engine::DownloadFailure;

std::unexpected<DownloadFailure> zip_error(ZipFault fault) {
    return std::unexpected(DownloadFailure(engine::fail::Zip{std::move(fault)}));
}
std::unexpected<DownloadFailure> zip_error(ZipFaultKind kind) {
    return zip_error(zip_fault(kind));
}
std::unexpected<DownloadFailure> bad_range(std::string text) {
    return std::unexpected(DownloadFailure(net::fail::BadRange{std::move(text)}));
}
std::unexpected<DownloadFailure> cancelled() {
    return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
}

DownloadFailure busy(const ZipAnswer& answer) {
    return net::fail::Throttled{answer.status, engine::retry_after(answer.headers)};
}
DownloadFailure server_answered(const ZipAnswer& answer) {
    return net::fail::Status{answer.status};
}

bool is_busy(std::uint16_t status) {
    return status == 429 || status == 503;
}

std::string bytes_range(std::uint64_t first, std::uint64_t last) {
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
}

// The first answer (or the second tail request after the probe): the tail's first byte and the archive's
// size.
struct TailPlace {
    std::uint64_t first = 0;
    std::uint64_t total = 0;
};

std::expected<TailPlace, DownloadFailure> check_tail_answer(const ZipAnswer& answer,
                                                            std::optional<std::uint64_t> known_size) {
    const std::uint16_t status = answer.status;
    if (status == 416) return zip_error(ZipFaultKind::NotZip);
    if (is_busy(status)) return std::unexpected(busy(answer));
    if (status == 200) {
        if (engine::content_type_of(answer.headers))
            return std::unexpected(DownloadFailure(engine::fail::GotWebPage{}));
        return zip_error(ZipFaultKind::NoRanges);
    }
    if (status != 206) return std::unexpected(server_answered(answer));
    auto range = net::parse_content_range(answer.headers);
    if (!range) return std::unexpected(std::move(range.error()));
    auto total = require_total_size(*range);
    if (!total) return std::unexpected(std::move(total.error()));
    if (known_size && *total != *known_size) return zip_error(ZipFaultKind::Changed);
    if (*total == 0 || range->last != *total - 1 || range->first > range->last ||
        range->last - range->first >= kZipTailBytes) {
        return bad_range("asked the last " + std::to_string(kZipTailBytes) + " bytes, got " +
                         std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
                         std::to_string(*total));
    }
    return TailPlace{range->first, *total};
}

bool inside_tail(const RemoteZip& remote, std::uint64_t offset, std::uint64_t length) {
    if (offset < remote.tail_start) return false;
    const std::uint64_t from = offset - remote.tail_start;
    return from <= remote.tail.size() && length <= remote.tail.size() - from;
}

}  // namespace

std::optional<std::string> answer_validator(const net::HeaderPairs& headers) {
    if (const auto etag = net::header_value(headers, "ETag"); etag && !etag->starts_with("W/"))
        return std::string(*etag);
    if (const auto modified = net::header_value(headers, "Last-Modified")) return std::string(*modified);
    return std::nullopt;
}

std::expected<std::uint64_t, DownloadFailure> require_total_size(const net::ContentRange& range) {
    if (!range.total) return bad_range("no size");
    return *range.total;
}

net::HeaderPairs range_header_value(std::uint64_t first, std::uint64_t last) {
    return {{"Range", bytes_range(first, last)}};
}

std::expected<RemoteZip, DownloadFailure> open_remote_zip(
    asio::any_io_executor executor, net::Url address, net::HeaderPairs headers,
    std::shared_ptr<const engine::DownloadOptions> options) {
    if (!options) options = std::make_shared<const engine::DownloadOptions>();
    auto client = engine::one_off_client(std::move(executor), *options);
    if (!client) return std::unexpected(std::move(client.error()));
    RemoteZip remote;
    remote.client = std::move(*client);
    remote.address = std::move(address);
    remote.headers = std::move(headers);
    remote.options = std::move(options);
    return remote;
}

asio::awaitable<std::expected<ZipAnswer, DownloadFailure>> send_zip_request(RemoteZip& remote,
                                                                            net::HeaderPairs extra) {
    net::HeaderPairs headers = remote.headers;
    for (auto& [name, value] : extra) engine::set_header(headers, name, std::move(value));
    const engine::DownloadOptions& options = *remote.options;
    const std::string agent = options.effective_user_agent();
    const bool browser = engine::wants_browser_agent(options.browser_like, agent);
    auto page = engine::page_request_headers(*remote.client, remote.address, std::move(headers), browser,
                                             options.cookie_jar.get());
    if (!page) co_return std::unexpected(std::move(page.error()));
    headers = std::move(page->headers);
    if (!net::header_value(headers, "User-Agent")) headers.emplace_back("User-Agent", agent);
    net::Resolution resolution;
    resolution.address = remote.address.serialize();
    resolution.headers = std::move(headers);
    resolution.cookie_jar = options.cookie_jar;
    resolution.default_user_agent = browser;
    auto resolving = engine::resolve_link(*remote.client, std::move(resolution));
    auto racing = or_cancelled(std::move(resolving), remote.cancel);
    auto got = co_await std::move(racing);
    if (!got) co_return cancelled();
    co_return std::move(*got);
}

asio::awaitable<std::expected<std::string, DownloadFailure>> read_answer_body(RemoteZip& remote,
                                                                              ZipAnswer& answer,
                                                                              std::uint64_t expected) {
    std::string buffer;
    buffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, kMaxBodyReserve)));
    while (answer.body) {
        auto reading = answer.body->read();
        auto racing = or_cancelled(std::move(reading), remote.cancel);
        auto got = co_await std::move(racing);
        if (!got) co_return cancelled();
        if (!*got) co_return std::unexpected(std::move(got->error()));
        std::string piece = std::move(**got);
        if (piece.empty()) break;
        if (buffer.size() + piece.size() > expected) co_return bad_range("more bytes than asked");
        buffer += piece;
        answer.body->give_back(std::move(piece));
    }
    if (buffer.size() < expected) co_return std::unexpected(DownloadFailure(net::fail::ShortBody{}));
    co_return buffer;
}

asio::awaitable<std::expected<ZipAnswer, DownloadFailure>> request_zip_range(RemoteZip& remote,
                                                                             std::uint64_t offset,
                                                                             std::uint64_t length) {
    const std::uint64_t last_wanted = offset + length;
    if (last_wanted < offset || length == 0 || last_wanted > remote.archive_size) {
        co_return bad_range(std::to_string(offset) + "+" + std::to_string(length) + " past " +
                            std::to_string(remote.archive_size));
    }
    const std::uint64_t last = offset + length - 1;
    net::HeaderPairs extra = range_header_value(offset, last);
    const bool sent_validator = remote.validator.has_value();
    if (sent_validator) extra.emplace_back("If-Range", *remote.validator);
    auto sending = send_zip_request(remote, std::move(extra));
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    ZipAnswer answer = std::move(*sent);
    if (is_busy(answer.status)) co_return std::unexpected(busy(answer));
    if (answer.status == 200)
        co_return zip_error(sent_validator ? ZipFaultKind::Changed : ZipFaultKind::NoRanges);
    if (answer.status != 206) co_return std::unexpected(server_answered(answer));
    auto range = net::parse_content_range(answer.headers);
    if (!range) co_return std::unexpected(std::move(range.error()));
    if (range->total && *range->total != remote.archive_size) co_return zip_error(ZipFaultKind::Changed);
    if (range->first != offset || range->last != last) {
        co_return bad_range("asked " + std::to_string(offset) + "-" + std::to_string(last) + ", got " +
                            std::to_string(range->first) + "-" + std::to_string(range->last));
    }
    co_return answer;
}

asio::awaitable<std::expected<std::string, DownloadFailure>> read_zip_range(RemoteZip& remote,
                                                                            std::uint64_t offset,
                                                                            std::uint64_t length) {
    if (inside_tail(remote, offset, length)) {
        co_return remote.tail.substr(static_cast<std::size_t>(offset - remote.tail_start),
                                     static_cast<std::size_t>(length));
    }
    if (length == 0) co_return std::string();
    auto requesting = request_zip_range(remote, offset, length);
    auto answer = co_await std::move(requesting);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto reading = read_answer_body(remote, *answer, length);
    co_return co_await std::move(reading);
}

asio::awaitable<std::expected<std::optional<ZipListing>, DownloadFailure>> read_zip_directory(
    RemoteZip& remote, std::optional<std::uint64_t> known_size, bool tail_only) {
    const bool size_known = known_size && *known_size != 0;
    if (!size_known) known_size.reset();
    net::HeaderPairs first_range;
    if (size_known) {
        const std::uint64_t size = *known_size;
        first_range = range_header_value(size > kZipTailBytes ? size - kZipTailBytes : 0, size - 1);
    } else {
        first_range = {{"Range", "bytes=-" + std::to_string(kZipTailBytes)}};
    }
    auto sending = send_zip_request(remote, std::move(first_range));
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    ZipAnswer answer = std::move(*sent);

    if (!size_known && answer.status == 200 && !engine::content_type_of(answer.headers)) {
        // The server ignored the suffix range: ask for one byte to learn the size, then for the tail.
        answer.body.reset();
        auto probing = send_zip_request(remote, range_header_value(0, 0));
        auto probed = co_await std::move(probing);
        if (!probed) co_return std::unexpected(std::move(probed.error()));
        ZipAnswer probe = std::move(*probed);
        probe.body.reset();
        if (is_busy(probe.status)) co_return std::unexpected(busy(probe));
        if (probe.status == 200) co_return zip_error(ZipFaultKind::NoRanges);
        if (probe.status != 206) co_return std::unexpected(server_answered(probe));
        auto range = net::parse_content_range(probe.headers);
        if (!range) co_return std::unexpected(std::move(range.error()));
        auto total = require_total_size(*range);
        if (!total) co_return std::unexpected(std::move(total.error()));
        if (*total == 0) co_return zip_error(ZipFaultKind::NotZip);
        auto again = send_zip_request(
            remote, range_header_value(*total > kZipTailBytes ? *total - kZipTailBytes : 0, *total - 1));
        auto second = co_await std::move(again);
        if (!second) co_return std::unexpected(std::move(second.error()));
        answer = std::move(*second);
    }

    auto place = check_tail_answer(answer, known_size);
    if (!place) co_return std::unexpected(std::move(place.error()));
    remote.archive_size = place->total;
    remote.validator = answer_validator(answer.headers);
    auto reading = read_answer_body(remote, answer, place->total - place->first);
    auto tail = co_await std::move(reading);
    if (!tail) co_return std::unexpected(std::move(tail.error()));
    answer.body.reset();
    remote.tail = std::move(*tail);
    remote.tail_start = place->first;

    auto located = check_zip64_locator(remote.tail, remote.tail_start, remote.archive_size);
    if (!located) co_return zip_error(std::move(located.error()));
    ClassicPlace directory_place;
    if (const auto* zip64 = std::get_if<Zip64Place>(&*located)) {
        if (tail_only && !inside_tail(remote, zip64->record_offset, kZip64EndRecordBytes))
            co_return std::nullopt;
        auto fetching = read_zip_range(remote, zip64->record_offset, kZip64EndRecordBytes);
        auto record = co_await std::move(fetching);
        if (!record) co_return std::unexpected(std::move(record.error()));
        auto checked = read_zip64_end_record(*record, zip64->locator_offset, zip64->record_offset);
        if (!checked) co_return zip_error(std::move(checked.error()));
        directory_place = *checked;
    } else {
        directory_place = std::get<ClassicPlace>(*located);
    }
    if (tail_only && !inside_tail(remote, directory_place.offset, directory_place.size))
        co_return std::nullopt;
    auto fetching = read_zip_range(remote, directory_place.offset, directory_place.size);
    auto directory = co_await std::move(fetching);
    if (!directory) co_return std::unexpected(std::move(directory.error()));
    auto parsed = parse_zip_directory(*directory, directory_place);
    if (!parsed) co_return zip_error(std::move(parsed.error()));
    ZipListing listing;
    listing.entries = std::move(parsed->entries);
    listing.skipped = parsed->skipped;
    listing.archive_size = remote.archive_size;
    listing.validator = remote.validator;
    co_return std::optional<ZipListing>(std::move(listing));
}

}  // namespace kzo::extract
