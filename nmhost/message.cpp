/*
 * Turns one frame body, a JSON text, into a Message. Each table below pairs the members of one
 * struct with the keys the extension sends, and read_message gives the body to the JSON reader,
 * which fills a Message by those tables. The nested asks have tables of their own, which Message's
 * table relies on. No state is kept between calls: a body gives either a whole Message or the
 * reader's error text.
 */
#include "nmhost/message.hpp"

#include <array>

#include "ipc/request_records.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"

namespace kzo {

// The tables stand in kzo, outside nmhost, because a template can be specialised only from a
// namespace that encloses it. They also have to come before read_message, whose call makes the
// compiler look them up.
template <>
struct json::Record<nmhost::Notice> {
    using C = nmhost::Notice;
    static constexpr std::string_view name = "Notice";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::why>("why"),
        json::field<&C::site>("site"),
        json::field<&C::name>("name"),
    });
};

// The quoted keys are the wire format: store_id can be renamed freely in C++, but changing
// "storeId" here breaks the match with what the extension sends.
template <>
struct json::Record<nmhost::LookupAsk> {
    using C = nmhost::LookupAsk;
    static constexpr std::string_view name = "LookupAsk";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::page>("page"),
        json::field<&C::src>("src"),
        json::field<&C::title>("title"),
        json::field<&C::referrer>("referrer"),
        json::field<&C::store_id>("storeId"),
    });
};

template <>
struct json::Record<nmhost::PollAsk> {
    using C = nmhost::PollAsk;
    static constexpr std::string_view name = "PollAsk";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::token>("token"),
    });
};

template <>
struct json::Record<nmhost::PickAsk> {
    using C = nmhost::PickAsk;
    static constexpr std::string_view name = "PickAsk";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::token>("token"),
        json::field<&C::choice>("choice"),
        json::field<&C::store_id>("storeId"),
    });
};

template <>
struct json::Record<nmhost::FetchedWith> {
    using C = nmhost::FetchedWith;
    static constexpr std::string_view name = "FetchedWith";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::referer>("referer"),
        json::field<&C::origin>("origin"),
    });
};

// A field's position matters as well as its key, since the array form is read in this order: its
// first three places are rules, hello and v. A field added in the middle would shift those after
// it, so keep this list and the struct in step. is_private and is_explicit differ from their keys
// because private and explicit are reserved words in C++.
template <>
struct json::Record<nmhost::Message> {
    using C = nmhost::Message;
    static constexpr std::string_view name = "Message";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::rules>("rules"),
        json::field<&C::hello>("hello"),
        json::field<&C::v>("v"),
        json::field<&C::url>("url"),
        json::field<&C::referrer>("referrer"),
        json::field<&C::page_url>("pageUrl"),
        json::field<&C::cookies>("cookies"),
        json::field<&C::cookie_jar>("cookieJar"),
        json::field<&C::user_agent>("userAgent"),
        json::field<&C::brands>("brands"),
        json::field<&C::filename>("filename"),
        json::field<&C::name_guessed>("nameGuessed"),
        json::field<&C::final_url>("finalUrl"),
        json::field<&C::size>("size"),
        json::field<&C::mime>("mime"),
        json::field<&C::post>("post"),
        json::field<&C::post_type>("postType"),
        json::field<&C::is_private>("private"),
        json::field<&C::proxy>("proxy"),
        json::field<&C::proxy_pac>("proxyPac"),
        json::field<&C::proxy_login>("proxyLogin"),
        json::field<&C::is_explicit>("explicit"),
        json::field<&C::panel>("panel"),
        json::field<&C::video>("video"),
        json::field<&C::src>("src"),
        json::field<&C::title>("title"),
        json::field<&C::direct>("direct"),
        json::field<&C::part>("part"),
        json::field<&C::show_download>("showDownload"),
        json::field<&C::show_site>("showSite"),
        json::field<&C::hide_site>("hideSite"),
        json::field<&C::open_options>("openOptions"),
        json::field<&C::page>("page"),
        json::field<&C::links>("links"),
        json::field<&C::links_part>("linksPart"),
        json::field<&C::page_images>("pageImages"),
        json::field<&C::exclude_site>("excludeSite"),
        json::field<&C::include_site>("includeSite"),
        json::field<&C::open>("open"),
        json::field<&C::declined>("declined"),
        json::field<&C::video_lookup>("videoLookup"),
        json::field<&C::video_poll>("videoPoll"),
        json::field<&C::video_pick>("videoPick"),
        json::field<&C::fetched_with>("fetchedWith"),
        json::field<&C::recent>("recent"),
        json::field<&C::download_act>("downloadAct"),
    });
};

namespace nmhost {

std::expected<Message, std::string> read_message(std::string_view body) {
    json::ParseOptions parse;
    // A body nested 128 levels deep is still read; one more level makes the read fail.
    parse.max_depth = 128;
    auto r =
        json::read_text<Message>(body, parse, json::ReadOptions{json::ExtraElements::TrailingCharacters});
    if (!r) return std::unexpected(r.error().text());
    // Without the move, *r is an lvalue and every string and list in the message, such as cookies
    // or a post body, would be copied.
    return std::move(*r);
}

}  // namespace nmhost
}  // namespace kzo
