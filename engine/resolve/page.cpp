#include "engine/resolve/page.hpp"

#include <cstdlib>

#include "engine/failure/download_failure.hpp"
#include "engine/request/html_tree.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view skip_space(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    return text;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// The content attribute as browsers read it: a delay, then ";" or ",", then an optional "url=" and the
// address, quoted or not.
std::optional<MetaRefresh> read_refresh(std::string_view content) {
    content = skip_space(content);
    std::size_t digits = 0;
    while (digits < content.size() &&
           ((content[digits] >= '0' && content[digits] <= '9') || content[digits] == '.')) {
        ++digits;
    }
    if (digits == 0 || content[0] == '.') return std::nullopt;
    MetaRefresh out;
    out.seconds = std::strtod(std::string(content.substr(0, digits)).c_str(), nullptr);
    content = skip_space(content.substr(digits));
    if (!content.empty() && (content.front() == ';' || content.front() == ','))
        content = skip_space(content.substr(1));
    if (starts_with_ignoring_case(content, "url")) {
        std::string_view rest = skip_space(content.substr(3));
        if (!rest.empty() && rest.front() == '=') content = skip_space(rest.substr(1));
    }
    if (!content.empty() && (content.front() == '\'' || content.front() == '"')) {
        const char quote = content.front();
        content.remove_prefix(1);
        content = content.substr(0, content.find(quote));
    }
    out.target = std::string(platform::trim_ascii_whitespace(content));
    if (out.target.empty()) return std::nullopt;
    return out;
}

}  // namespace

asio::awaitable<std::expected<std::string, engine::DownloadFailure>> read_body_prefix(net::Exchange& answer,
                                                                                      std::size_t limit) {
    std::string held;
    while (held.size() < limit) {
        auto piece = co_await answer.read();
        if (!piece) co_return std::unexpected(std::move(piece.error()));
        if (piece->empty()) break;
        held += *piece;
        answer.give_back(std::move(*piece));
    }
    co_return held;
}

asio::awaitable<std::expected<std::string, engine::DownloadFailure>> read_body_limited(net::Exchange& answer,
                                                                                       std::size_t limit) {
    auto reading = read_body_prefix(answer, limit);
    auto held = co_await std::move(reading);
    if (held && held->size() > limit) held->resize(limit);
    co_return held;
}

bool sniffs_as_html(std::string_view first_bytes) {
    const std::string_view text = skip_space(first_bytes);
    return starts_with_ignoring_case(text, "<!doctype html") || starts_with_ignoring_case(text, "<html");
}

std::optional<MetaRefresh> find_meta_refresh(std::string_view page) {
    std::optional<MetaRefresh> found;
    HtmlTree(page).each_element([&](const HtmlElement& element) {
        if (found || element.tag() != "meta") return;
        const auto equiv = element.attribute("http-equiv");
        if (!equiv ||
            !platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*equiv), "refresh"))
            return;
        if (const auto content = element.attribute("content")) found = read_refresh(*content);
    });
    return found;
}

}  // namespace kzo::engine
