/*
 * Declares the shapes of AllDebrid's JSON answers and the calls that read them. An answer is read
 * in two steps: the envelope first, which yields either raw data or a mapped error, then the data
 * into the record type the caller asks for. The Record specializations at the end tie each struct
 * to its JSON keys and say which keys must be present.
 */
#pragma once
// AllDebrid: its answer envelope and codes, the unlock with its prepared ("delayed") links, its host list.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debrid/lib/readers.hpp"
#include "debrid/lib/unlock.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

namespace alldebrid {
// The code decides the fault; the message matters only for a code the table does not list.
struct ErrorBody {
    std::string code;
    std::string message;
};
struct Envelope {
    std::string status;
    // Kept as an unread value because its shape depends on the request; read_alldebrid_answer
    // turns it into the caller's type.
    std::optional<json::Value> data;
    std::optional<ErrorBody> error;
};
// Either link is usable at once, or delayed holds the id with which to ask for the prepared link.
struct Unlock {
    std::string link;
    std::optional<std::string> filename;
    std::int64_t filesize = 0;
    std::optional<std::int64_t> delayed;
};
struct Delayed {
    // 2 is ready and 3 is failed; other values mean that the wait goes on.
    std::int64_t status = 0;
    // In seconds; it sets the length of the pause between two questions.
    std::int64_t time_left = 0;
    std::optional<std::string> link;
};
struct Domains {
    std::vector<std::string> hosts;
};
}  // namespace alldebrid

DebridError map_alldebrid_code(std::string_view code, std::string_view message);
// The envelope's data when it says "success"; 503 and 429 are TooManyRequests without a look at the body.
std::expected<json::Value, DebridError> read_alldebrid_envelope(const ServiceAnswer& answer);

// T needs a json::Record specialization. Errors from the envelope are passed on unchanged.
template <class T>
std::expected<T, DebridError> read_alldebrid_answer(const ServiceAnswer& answer) {
    auto data = read_alldebrid_envelope(answer);
    if (!data) return std::unexpected(std::move(data.error()));
    auto record = json::Codec<T>::read(*data, json::ReadOptions{});
    // The service reported success but its data does not fit T, so this counts as unreadable and
    // not as a fault the service named.
    if (!record) return std::unexpected(unreadable_error(answer.status));
    return std::move(*record);
}

asio::awaitable<UnlockResult> alldebrid_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                               std::shared_ptr<engine::UnlockStatus> status,
                                               platform::CancelToken cancel);
// Takes the account by reference, so the caller must keep it alive until the coroutine has
// finished.
asio::awaitable<std::expected<std::vector<std::string>, DebridError>> alldebrid_hosts(
    ServiceAccount& account);

}  // namespace kzo::debrid

// The specializations stand outside the namespaces above and must be seen before
// read_alldebrid_answer is first instantiated for their types; a new answer struct needs one here
// too.
template <>
struct kzo::json::Record<kzo::debrid::alldebrid::ErrorBody> {
    using T = kzo::debrid::alldebrid::ErrorBody;
    static constexpr std::string_view name = "ErrorBody";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::code>("code"),
        json::field<&T::message>("message"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::Envelope> {
    using T = kzo::debrid::alldebrid::Envelope;
    static constexpr std::string_view name = "Envelope";
    // JSON without a status is no envelope, and the read fails. Data and error stay optional since
    // an answer may bring just one of them.
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::status>("status").required(),
        json::field<&T::data>("data"),
        json::field<&T::error>("error"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::Unlock> {
    using T = kzo::debrid::alldebrid::Unlock;
    static constexpr std::string_view name = "Unlock";
    // Nothing is required, so an answer that brings only a delayed id can still be read.
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::link>("link"),
        json::field<&T::filename>("filename"),
        json::field<&T::filesize>("filesize"),
        json::field<&T::delayed>("delayed"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::Delayed> {
    using T = kzo::debrid::alldebrid::Delayed;
    // The status is required because its default of 0 would otherwise pass for "still preparing"
    // and keep the wait going until the budget ends.
    static constexpr std::string_view name = "Delayed";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::status>("status").required(),
        json::field<&T::time_left>("time_left"),
        json::field<&T::link>("link"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::Domains> {
    using T = kzo::debrid::alldebrid::Domains;
    static constexpr std::string_view name = "Domains";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::hosts>("hosts"),
    });
};
