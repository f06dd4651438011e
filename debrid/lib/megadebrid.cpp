#include "debrid/lib/megadebrid.hpp"

#include <charconv>
#include <utility>

#include "debrid/lib/tokens.hpp"
#include "engine/failure/records.hpp"
#include "platform/text/text.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;

// The address inside the text: blanks, then double quotes, taken off both ends.
std::string_view unquoted(std::string_view text) {
    text = platform::trim_ascii_whitespace(text);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

}  // namespace

std::int64_t lenient_i64(const json::Value& value) {
    if (const std::uint64_t* u = value.if_u64())
        return *u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(*u) : 0;
    if (const std::int64_t* i = value.if_i64()) return *i;
    const std::string* text = value.if_string();
    if (!text || text->empty()) return 0;
    std::string_view digits = *text;
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || negative) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::int64_t n = 0;
    // The sign stays on the digits so that the lowest value fits.
    const std::string signed_digits = (negative ? "-" : "") + std::string(digits);
    auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), n);
    if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) return 0;
    return n;
}

DebridRequest md_request(const DebridClient& client, std::string_view action, const FormPairs& pairs) {
    return form_post(with_query(client.endpoints().mega_debrid, {{"action", std::string(action)}}), pairs);
}

DebridError md_fault(std::string_view response_code, std::string_view response_text) {
    if (response_code == "UNKNOWN_USER" || response_code == "TOKEN_ERROR") return fault_error(Kind::SignIn);
    return other_error(std::string(response_text.empty() ? response_code : response_text));
}

std::optional<megadebrid::Status> read_md_status(const ServiceAnswer& answer) {
    return read_answer_record<megadebrid::Status>(answer.body);
}

std::optional<DebridError> md_refusal(const ServiceAnswer& answer) {
    if (answer.status == 401) return fault_error(Kind::SignIn);
    if (answer.status == 405) return fault_error(Kind::IpRefused);
    if (answer.status == 429) {
        DebridError error = fault_error(Kind::TooManyRequests);
        error.fault->wait_seconds = answer.retry_after;
        return error;
    }
    auto status = read_md_status(answer);
    if (!status) return unreadable_error(answer.status);
    if (status->response_code == "ok") return std::nullopt;
    return md_fault(status->response_code, status->response_text);
}

asio::awaitable<std::expected<megadebrid::Connected, DebridError>> md_connect(DebridClient& client,
                                                                              const LoginCredential& login) {
    DebridRequest request =
        md_request(client, "connectUser", {{"login", login.user}, {"password", login.password}});
    request.sensitive = true;
    auto sending = send_answer(client, ServiceKind::MegaDebrid, std::move(request));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return read_md_answer<megadebrid::Connected>(*answer);
}

asio::awaitable<std::expected<std::string, DebridError>> md_get_link(const std::string& token,
                                                                     ServiceAccount& account,
                                                                     const net::Url& link,
                                                                     platform::CancelToken cancel) {
    DebridRequest request =
        md_request(*account.client, "getLink", {{"token", token}, {"link", link.serialize()}});
    request.sensitive = true;
    auto sending =
        send_answer(*account.client, ServiceKind::MegaDebrid, std::move(request), std::move(cancel));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto got = read_md_answer<megadebrid::Link>(*answer);
    if (!got) co_return std::unexpected(std::move(got.error()));
    co_return std::move(got->debridLink);
}

asio::awaitable<UnlockResult> megadebrid_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                                platform::CancelToken cancel) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return token.error();
    auto first = md_get_link(*token, *account, link, cancel);
    auto got = co_await std::move(first);
    if (!got && got.error().is(Kind::SignIn) &&
        !std::holds_alternative<TokenCredential>(account->credential)) {
        auto renewing = ensure_token(account, *token);
        auto renewed = co_await std::move(renewing);
        if (!renewed) co_return renewed.error();
        auto second = md_get_link(*renewed, *account, link, cancel);
        got = co_await std::move(second);
    }
    if (!got) {
        if (got.error().is_unsupported()) co_return engine::NotHandled{};
        co_return got.error();
    }
    auto address = service_address(unquoted(*got));
    if (!address) co_return reason_error(ServiceReason::NoFile);
    engine::UnlockedLink out;
    out.address = std::move(*address);
    co_return out;
}

asio::awaitable<std::expected<std::vector<std::string>, DebridError>> megadebrid_hosts(
    ServiceAccount& account) {
    auto sending = send_answer(*account.client, ServiceKind::MegaDebrid,
                               md_request(*account.client, "getHostersList", {}));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto hosters = read_md_answer<megadebrid::Hosters>(*answer);
    if (!hosters) co_return std::unexpected(std::move(hosters.error()));
    std::vector<std::string> out;
    for (Hoster& hoster : hosters->hosters)
        for (std::string& domain : hoster.domains) out.push_back(std::move(domain));
    co_return out;
}

}  // namespace kzo::debrid
