/*
 * Maps the nested request records to their JSON keys, for reading and writing alike. The tables
 * are static constexpr members, hence implicitly inline, so several source files can include them
 * without clashing definitions.
 */
#pragma once
// The descriptions of the request's nested records that the browser host reads from its messages too, so
// both sides read them by one set of rules.

#include <array>

#include "ipc/request.hpp"
#include "json/record.hpp"

namespace kzo {

// An alias is a second key for the same member: a cookie with "hostOnly" and one with "host_only"
// both fill host_only, so neither spelling can go without losing a sender's value.
template <>
struct json::Record<ipc::BrowserCookie> {
    using C = ipc::BrowserCookie;
    static constexpr std::string_view name = "BrowserCookie";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::name>("name"),
        json::field<&C::value>("value"),
        json::field<&C::domain>("domain"),
        json::field<&C::host_only>("host_only").alias("hostOnly"),
        json::field<&C::path>("path"),
        json::field<&C::secure>("secure"),
        json::field<&C::expires>("expires").alias("expirationDate"),
    });
};

template <>
struct json::Record<ipc::LinksPart> {
    using C = ipc::LinksPart;
    static constexpr std::string_view name = "LinksPart";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::batch>("batch"),
        json::field<&C::index>("index"),
        json::field<&C::count>("count"),
    });
};

// is_query tests only whether recent is present, so an ask with an empty filter and search still
// waits for an answer.
template <>
struct json::Record<ipc::RecentAsk> {
    using C = ipc::RecentAsk;
    static constexpr std::string_view name = "RecentAsk";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::filter>("filter"),
        json::field<&C::search>("search"),
        json::field<&C::limit>("limit"),
        json::field<&C::have>("have"),
        json::field<&C::px>("px"),
    });
};

// As with RecentAsk, presence alone makes the request a query, whatever act and id hold.
template <>
struct json::Record<ipc::RecentAct> {
    using C = ipc::RecentAct;
    static constexpr std::string_view name = "RecentAct";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::act>("act"),
        json::field<&C::id>("id"),
    });
};

}  // namespace kzo
