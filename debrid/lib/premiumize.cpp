#include "debrid/lib/premiumize.hpp"

#include <array>
#include <utility>

#include "debrid/lib/frame.hpp"
#include "debrid/lib/tokens.hpp"
#include "engine/failure/records.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;

struct Code {
    std::string_view code;
    std::optional<Kind> kind;  // none: Unsupported
};

constexpr std::array<Code, 11> kCodes{{
    {"authentication_failed", Kind::SignIn},
    {"permission_denied", Kind::AccountBlocked},
    {"service_down", Kind::HostDown},
    {"service_limit_reached", Kind::LimitReached},
    {"account_limit_reached", Kind::LimitReached},
    {"not_found", Kind::FileUnavailable},
    {"rate_limit_reached", Kind::TooManyRequests},
    {"unknown_error", Kind::ServiceDown},
    {"transient_error", Kind::ServiceDown},
    {"link_generation_failed", Kind::ServiceDown},
    {"service_unsupported", std::nullopt},
}};

asio::awaitable<std::expected<ServiceAnswer, DebridError>> pm_send(std::shared_ptr<ServiceAccount> account,
                                                                   DebridRequest request,
                                                                   platform::CancelToken cancel) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    bearer_auth(request, *token);
    auto sending =
        send_answer(*account->client, ServiceKind::Premiumize, std::move(request), std::move(cancel));
    co_return co_await std::move(sending);
}

// Absent, or an object of lists of texts: anything else makes the answer unreadable.
bool aliases_readable(const json::Value& aliases) {
    if (aliases.is_null()) return true;
    const json::Members* members = aliases.if_object();
    if (!members) return false;
    for (const auto& member : *members) {
        auto list = json::Codec<std::vector<std::string>>::read(member.value, json::ReadOptions{});
        if (!list) return false;
    }
    return true;
}

}  // namespace

DebridError map_premiumize_code(std::string_view code, std::string_view message) {
    for (const Code& listed : kCodes) {
        if (listed.code != code) continue;
        if (!listed.kind) return DebridError::unsupported();
        return fault_error(*listed.kind);
    }
    return other_error(std::string(message.empty() ? code : message));
}

std::optional<DebridError> premiumize_refusal(const ServiceAnswer& answer) {
    if (answer.status == 429) {
        DebridError error = fault_error(Kind::TooManyRequests);
        error.fault->wait_seconds = answer.retry_after;
        return error;
    }
    auto status = read_answer_record<premiumize::Status>(answer.body);
    if (!status) return unreadable_error(answer.status);
    if (status->status == "success") return std::nullopt;
    return map_premiumize_code(status->code, status->message);
}

std::vector<std::string> premiumize_host_names(const premiumize::Services& services) {
    std::vector<std::string> out;
    for (const std::string& name : services.directdl) {
        if (name.find('.') != std::string::npos) out.push_back(name);
        const json::Value* aliases = services.aliases.find(name);
        const json::Elements* list = aliases ? aliases->if_array() : nullptr;
        if (!list) continue;
        for (const json::Value& alias : *list)
            if (const std::string* text = alias.if_string()) out.push_back(*text);
    }
    return out;
}

asio::awaitable<UnlockResult> premiumize_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                                platform::CancelToken cancel) {
    DebridRequest request = form_post(endpoint(account->client->endpoints().premiumize, "transfer/directdl"),
                                      {{"src", link.serialize()}});
    auto sending = pm_send(account, std::move(request), std::move(cancel));
    auto answer = co_await std::move(sending);
    if (!answer) co_return answer.error();
    if (auto refused = premiumize_refusal(*answer)) {
        if (refused->is_unsupported()) co_return engine::NotHandled{};
        co_return std::move(*refused);
    }
    auto direct = read_answer_record<premiumize::DirectDl>(answer->body);
    if (!direct) co_return unreadable_error(answer->status);
    if (direct->content.size() != 1) co_return reason_error(ServiceReason::NoFile);
    const premiumize::Entry& entry = direct->content.front();
    auto address = service_address(entry.link);
    if (!address) co_return reason_error(ServiceReason::NoFile);
    engine::UnlockedLink out;
    out.address = std::move(*address);
    out.name = unlock_name(after_last_slash(entry.path));
    out.size = unlock_size(entry.size);
    co_return out;
}

asio::awaitable<std::expected<std::vector<std::string>, DebridError>> premiumize_hosts(
    std::shared_ptr<ServiceAccount> account) {
    auto sending =
        pm_send(account, get_request(endpoint(account->client->endpoints().premiumize, "services/list")), {});
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto services = read_premiumize_answer<premiumize::Services>(*answer);
    if (!services) co_return std::unexpected(std::move(services.error()));
    if (!aliases_readable(services->aliases))
        co_return std::unexpected(reason_error(ServiceReason::Unreadable));
    co_return premiumize_host_names(*services);
}

}  // namespace kzo::debrid
