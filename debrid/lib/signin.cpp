/*
 * Runs a sign-in as one coroutine. A start request brings the service's code, page address and
 * lifetime into one common DeviceStart, which is checked, posted to the slot and then polled until
 * there is a credential, a failure, a passed deadline or a stop. Each service has its own answer
 * records and its own start and poll function, and two small selectors choose between them, so the
 * waiting loop needs no knowledge of the services. A fresh credential is tried by fetching the
 * account's facts before it counts. Only the intermediate states go through the slot; the outcome
 * is the coroutine's return value.
 */
#include "debrid/lib/signin.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/facts.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/tokens.hpp"
#include "debrid/lib/torbox.hpp"
#include "engine/failure/records.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/files/test_hooks.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;

namespace rd {
// Both numbers are seconds: the interval becomes the pause between polls, expires_in the lifetime
// of the code.
struct DeviceCode {
    std::string device_code;
    std::string user_code;
    std::uint64_t interval = 0;
    std::uint64_t expires_in = 0;
    std::string verification_url;
};
struct DeviceCredentials {
    std::string client_id;
    std::string client_secret;
};
}  // namespace rd

namespace ad {
struct Pin {
    std::string pin;
    std::string check;
    std::string user_url;
    std::uint64_t expires_in = 0;
};
// Neither member is required when read, so an answer without them stands for "not allowed yet"
// instead of a failed read.
struct PinCheck {
    bool activated = false;
    std::optional<std::string> apikey;
};
}  // namespace ad

namespace tb {
// `code` is what the user types, `device_code` what the polls send back. The end comes as a time
// text, not as a number of seconds.
struct DeviceCode {
    std::string device_code;
    std::string code;
    std::string verification_url;
    std::uint64_t interval = 0;
    std::optional<std::string> expires_at;
};
struct Token {
    std::string access_token;
};
}  // namespace tb

}  // namespace
}  // namespace kzo::debrid

// The records stand outside kzo::debrid because a specialisation has to be declared in a namespace
// that encloses the primary template, and above the coroutines because it must come before the
// first use that would instantiate it. The unnamed-namespace types can still be named here, within
// the same source file.
template <>
struct kzo::json::Record<kzo::debrid::rd::DeviceCode> {
    using T = kzo::debrid::rd::DeviceCode;
    static constexpr std::string_view name = "DeviceCode";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::device_code>("device_code").required(),
        json::field<&T::user_code>("user_code").required(),
        json::field<&T::interval>("interval").required(),
        json::field<&T::expires_in>("expires_in").required(),
        json::field<&T::verification_url>("verification_url").required(),
    });
};
template <>
struct kzo::json::Record<kzo::debrid::rd::DeviceCredentials> {
    using T = kzo::debrid::rd::DeviceCredentials;
    static constexpr std::string_view name = "DeviceCredentials";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::client_id>("client_id").required(),
        json::field<&T::client_secret>("client_secret").required(),
    });
};
template <>
struct kzo::json::Record<kzo::debrid::ad::Pin> {
    using T = kzo::debrid::ad::Pin;
    static constexpr std::string_view name = "Pin";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::pin>("pin").required(),
        json::field<&T::check>("check").required(),
        json::field<&T::user_url>("user_url").required(),
        json::field<&T::expires_in>("expires_in").required(),
    });
};
template <>
struct kzo::json::Record<kzo::debrid::ad::PinCheck> {
    using T = kzo::debrid::ad::PinCheck;
    static constexpr std::string_view name = "PinCheck";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::activated>("activated"),
        json::field<&T::apikey>("apikey"),
    });
};
// Only the two codes are required. A missing interval stays 0 and is raised by tb_start, a missing
// expires_at gives the fixed lifetime, and a missing address stays empty and goes to the address
// check like any other.
template <>
struct kzo::json::Record<kzo::debrid::tb::DeviceCode> {
    using T = kzo::debrid::tb::DeviceCode;
    static constexpr std::string_view name = "DeviceCode";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::device_code>("device_code").required(),
        json::field<&T::code>("code").required(),
        json::field<&T::verification_url>("verification_url"),
        json::field<&T::interval>("interval"),
        json::field<&T::expires_at>("expires_at"),
    });
};
template <>
struct kzo::json::Record<kzo::debrid::tb::Token> {
    using T = kzo::debrid::tb::Token;
    static constexpr std::string_view name = "Token";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::access_token>("access_token").required(),
    });
};

namespace kzo::debrid {

namespace {

// Seconds a TorBox code is taken to live when its answer has no expires_at, or one that cannot be
// read or is already past.
constexpr std::uint64_t kTorBoxLifetime = 600;

// The common form of the three start answers. `code` and `address` are for the user, the two poll
// fields are sent back to the service; interval and lifetime are in seconds. The start functions
// fill it by position, so a change of the member order must be made there too: four neighbouring
// strings would still compile when swapped.
struct DeviceStart {
    std::string code;
    std::string address;
    std::string poll_code;   // Real-Debrid's device code, AllDebrid's PIN, TorBox's device code
    std::string poll_check;  // AllDebrid's check
    std::uint64_t interval = 5;
    std::uint64_t lifetime = 0;
};

using Started = std::expected<DeviceStart, DebridError>;
// None: the user has not allowed the program yet.
using Polled = std::expected<std::optional<Credential>, DebridError>;

// The device code goes into poll_code, where rd_poll uses it twice: to ask for the client
// credentials and then to get the token.
asio::awaitable<Started> rd_start(DebridClient& client) {
    const DebridEndpoints& e = client.endpoints();
    DebridRequest request =
        get_request(with_query(endpoint(e.real_debrid_oauth, "device/code"),
                               {{"client_id", e.realdebrid_client_id}, {"new_credentials", "yes"}}));
    auto sending = send_answer(client, ServiceKind::RealDebrid, std::move(request));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto code = read_realdebrid_json<rd::DeviceCode>(client, *answer);
    if (!code) co_return std::unexpected(std::move(code.error()));
    // An interval of 0 becomes 1, so the service is not asked again without a pause.
    co_return DeviceStart{code->user_code,
                          code->verification_url,
                          code->device_code,
                          {},
                          std::max<std::uint64_t>(code->interval, 1),
                          code->expires_in};
}

asio::awaitable<Started> ad_start(DebridClient& client) {
    auto sending = send_answer(client, ServiceKind::AllDebrid,
                               get_request(endpoint(client.endpoints().all_debrid, "v4.1/pin/get")));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto pin = read_alldebrid_answer<ad::Pin>(*answer);
    if (!pin) co_return std::unexpected(std::move(pin.error()));
    // The PIN is stored twice, once to show and once to send back with the check. The answer names
    // no interval, so 5 seconds are set here.
    co_return DeviceStart{pin->pin, pin->user_url, pin->pin, pin->check, 5, pin->expires_in};
}

asio::awaitable<Started> tb_start(DebridClient& client) {
    // send_torbox hands over the answer's data already unwrapped. tb_poll uses send_answer
    // instead, because it has to see the error code itself.
    auto sending =
        send_torbox(client, get_request(with_query(torbox_url(client.endpoints(), "user/auth/device/start"),
                                                   {{"app", "KivoDownloadManager"}})));
    auto data = co_await std::move(sending);
    if (!data) co_return std::unexpected(std::move(data.error()));
    auto code = json::Codec<tb::DeviceCode>::read(*data, json::ReadOptions{});
    if (!code) co_return std::unexpected(reason_error(ServiceReason::Unreadable));
    std::uint64_t lifetime = kTorBoxLifetime;
    // Wall time, because expires_at is a wall time; the deadline made from the lifetime later runs
    // on the steady clock. With now at 1709287200 and an end of 2024-03-01T10:05:00Z, which is
    // 1709287500, the lifetime is 300.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(client.clock().system_now().time_since_epoch())
            .count();
    // The end must lie after now before the difference is cast: a negative one would wrap to a
    // huge unsigned lifetime.
    if (auto end = code->expires_at ? parse_rfc3339_seconds(*code->expires_at) : std::nullopt;
        end && *end > now)
        lifetime = static_cast<std::uint64_t>(*end - now);
    co_return DeviceStart{
        code->code, code->verification_url, code->device_code, {}, std::max<std::uint64_t>(code->interval, 5),
        lifetime};
}

// Two steps in one poll: the service first gives a client id and secret for the device code, which
// it does only after the user agreed, and these then buy the token.
asio::awaitable<Polled> rd_poll(DebridClient& client, const DeviceStart& start) {
    const DebridEndpoints& e = client.endpoints();
    DebridRequest request =
        get_request(with_query(endpoint(e.real_debrid_oauth, "device/credentials"),
                               {{"client_id", e.realdebrid_client_id}, {"code", start.poll_code}}));
    auto sending = send_answer(client, ServiceKind::RealDebrid, std::move(request));
    auto answer = co_await std::move(sending);
    // A failed request and an unreadable answer are joined into one result, so the block below
    // judges both by the same rules.
    std::expected<rd::DeviceCredentials, DebridError> credentials =
        answer
            ? read_realdebrid_json<rd::DeviceCredentials>(client, *answer)
            : std::expected<rd::DeviceCredentials, DebridError>(std::unexpected(std::move(answer.error())));
    // There is no clear "not yet" answer to look for here, so it is what remains: a busy or
    // failing service and an unsupported request end the sign-in, while other errors mean waiting
    // on, with the deadline as the limit.
    if (!credentials) {
        const DebridError& error = credentials.error();
        if (error.is(Kind::TooManyRequests) || error.is(Kind::ServiceDown))
            co_return std::unexpected(fault_error(Kind::ServiceDown));
        if (error.is_unsupported()) co_return std::unexpected(error);
        co_return std::nullopt;
    }
    // From here the user has agreed, so an error is passed on as it is and ends the sign-in
    // instead of counting as "not yet".
    auto asking =
        request_rd_token(client, credentials->client_id, credentials->client_secret, start.poll_code);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    // The refresh token is kept together with the client pair that obtained it.
    co_return Credential{
        OauthCredential{credentials->client_id, credentials->client_secret, token->refresh_token}};
}

asio::awaitable<Polled> ad_poll(DebridClient& client, const DeviceStart& start) {
    DebridRequest request = form_post(endpoint(client.endpoints().all_debrid, "v4/pin/check"),
                                      {{"check", start.poll_check}, {"pin", start.poll_code}});
    auto sending = send_answer(client, ServiceKind::AllDebrid, std::move(request));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto check = read_alldebrid_answer<ad::PinCheck>(*answer);
    if (!check) co_return std::unexpected(std::move(check.error()));
    // An activated PIN without a key, or with an empty one, is still "not yet", so no empty token
    // can become a credential.
    if (check->activated && check->apikey && !check->apikey->empty())
        co_return Credential{TokenCredential{*check->apikey}};
    co_return std::nullopt;
}

asio::awaitable<Polled> tb_poll(DebridClient& client, const DeviceStart& start) {
    json::Value body = json::Value::object({json::Member{"device_code", json::Value(start.poll_code), {}}});
    auto sending = send_answer(client, ServiceKind::TorBox,
                               json_post(torbox_url(client.endpoints(), "user/auth/device/token"), body));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // The error code is looked at before the general reader, which would turn the normal "not used
    // yet" into a fault and end the wait. A body that does not read as an envelope falls through
    // to that reader.
    if (auto envelope = read_answer_record<torbox::Envelope>(answer->body); envelope && envelope->error) {
        if (*envelope->error == "DEVICE_CODE_NOT_USED") co_return std::nullopt;
        if (*envelope->error == "ITEM_NOT_FOUND")
            co_return std::unexpected(reason_error(ServiceReason::CodeExpired));
    }
    auto data = read_torbox_answer(*answer);
    if (!data) co_return std::unexpected(std::move(data.error()));
    auto token = json::Codec<tb::Token>::read(*data, json::ReadOptions{});
    if (!token) co_return std::unexpected(reason_error(ServiceReason::Unreadable));
    co_return Credential{TokenCredential{token->access_token}};
}

// Not a coroutine itself: it hands back the chosen one. TorBox is the fallthrough, so
// sign_in_device has to turn away the key-only services first.
asio::awaitable<Started> start_for(ServiceKind service, DebridClient& client) {
    if (service == ServiceKind::RealDebrid) return rd_start(client);
    if (service == ServiceKind::AllDebrid) return ad_start(client);
    return tb_start(client);
}

// The awaitable holds `client` and `start` by reference, so both must outlive the poll; here they
// live in the frames of the waiting coroutines.
asio::awaitable<Polled> poll_for(ServiceKind service, DebridClient& client, const DeviceStart& start) {
    if (service == ServiceKind::RealDebrid) return rd_poll(client, start);
    if (service == ServiceKind::AllDebrid) return ad_poll(client, start);
    return tb_poll(client, start);
}

// Adds the lifetime without overflow, since the number comes from the service and can be any
// 64-bit value. With 64-bit nanosecond ticks there is room for about 9.2 billion seconds: 600
// gives now plus ten minutes, a value beyond the room gives the largest time point.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point now,
                                                     std::uint64_t seconds) {
    const auto room =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::time_point::max() - now);
    if (seconds >= static_cast<std::uint64_t>(room.count()))
        return std::chrono::steady_clock::time_point::max();
    return now + std::chrono::seconds(seconds);
}

// The credential once the user allowed the program; else why the job ends.
asio::awaitable<std::expected<Credential, SignInEnd>> wait_for_approval(
    const SignInJob& job, const DeviceStart& start, std::chrono::steady_clock::time_point deadline) {
    DebridClient& client = *job.client;
    for (;;) {
        // The empty end means "stopped", not "failed". It is tested before the deadline, so a
        // stopped job is not reported as an expired code.
        if (job.stop->load() || job.cancel.is_cancelled()) co_return std::unexpected(std::nullopt);
        // Looked at only at the start of a turn. With 2 seconds left and an interval of 5, one
        // more sleep and one more poll follow, and an approval found then still counts.
        if (client.clock().steady_now() >= deadline)
            co_return std::unexpected(engine::RunError::Message{"the code expired: sign in again", {}});
        // The pause comes before the first poll, as the user needs time to enter the code. The
        // cancel token goes along so that the sleep can end early.
        auto sleeping =
            client.sleeper()(std::chrono::seconds(std::max<std::uint64_t>(start.interval, 1)), job.cancel);
        co_await std::move(sleeping);
        // The flag waits for the turn's look; a cancelled token ends the wait and the job at once.
        if (job.cancel.is_cancelled()) co_return std::unexpected(std::nullopt);
        auto polling = poll_for(job.service, client, start);
        auto polled = co_await std::move(polling);
        // Each poll error is final, which is why the poll functions must report "not yet" as an
        // empty optional and not as an error.
        if (!polled) co_return std::unexpected(debrid_failure(job.service, polled.error()));
        if (*polled) co_return std::move(**polled);
    }
}

}  // namespace

// The repaint is called after the lock is released: a callback that reads the slot through
// current() would otherwise lock the same non-recursive mutex twice on one thread. The callback
// may be empty.
void post_sign_in_state(SignInSlot& slot, SignInState state) {
    {
        std::lock_guard lock(slot.mutex);
        slot.state = std::move(state);
    }
    if (slot.repaint) slot.repaint();
}

void open_sign_in_page(platform::Launches& launches, const std::string& address) {
    if (platform::offscreen_test_mode() || platform::test_hook_set("KZO_DEBRID_LAB")) return;
    platform::ProcessSpec spec;
    spec.program = "xdg-open";
    spec.args = {address};
    (void)launches.launch(std::move(spec));
}

// The job is taken by value, so the coroutine's frame keeps the client, slot and stop flag alive
// across each suspension. All three are dereferenced without a test and must be set; open_page may
// be empty.
asio::awaitable<SignInResult> sign_in_device(SignInJob job) {
    const ServiceKind service = job.service;
    // These two have no code to show, only keys, so they are refused before a request is sent.
    if (service == ServiceKind::Premiumize || service == ServiceKind::MegaDebrid)
        co_return std::unexpected(debrid_failure(
            service, reason_error(ServiceReason::KeyOnly, std::string(display_name(service)))));
    auto starting = start_for(service, *job.client);
    auto started = co_await std::move(starting);
    if (!started) co_return std::unexpected(debrid_failure(service, started.error()));
    // The address comes from the service's answer, so it is checked before it is shown or opened.
    // A value returned here means refusal; an http address, for one, ends the sign-in as a service
    // fault.
    if (check_service_address(job.client->endpoints().domains, service, started->address))
        co_return std::unexpected(debrid_failure(service, fault_error(Kind::ServiceDown)));
    // Counted from the arrival of the answer. The window and the waiting loop get the same
    // deadline, so the time shown and the time enforced agree.
    const auto deadline = deadline_after(job.client->clock().steady_now(), started->lifetime);
    post_sign_in_state(*job.slot, CodeShown{started->code, started->address, deadline});
    // The code is posted first, so it can already be read when the browser comes to the front.
    if (job.open_page) job.open_page(started->address);
    auto waiting = wait_for_approval(job, *started, deadline);
    auto credential = co_await std::move(waiting);
    if (!credential) co_return std::unexpected(std::move(credential.error()));
    post_sign_in_state(*job.slot, CheckingAccount{});
    // The sign-in succeeds only if the service answers for this credential. If the facts cannot be
    // fetched, the credential is dropped with the frame and only the fault is returned.
    auto asking = fetch_account_info(*credential, service, job.client);
    auto facts = co_await std::move(asking);
    if (!facts) co_return std::unexpected(debrid_failure(service, facts.error()));
    co_return SignedIn{facts->name, account_standing(*facts), credential_to_text(*credential)};
}

}  // namespace kzo::debrid
