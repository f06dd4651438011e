#pragma once
// TorBox: its answer envelope and codes, items (web downloads and torrents), their state, the link request,
// the web-download unlock and the host list.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debrid/lib/readers.hpp"
#include "debrid/lib/unlock.hpp"
#include "engine/failure/records.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

namespace torbox {
struct Envelope {
    bool success = false;
    std::string detail;
    std::optional<std::string> error;
    json::Value data;
};
struct File {
    std::uint64_t id = 0;
    std::string name;
    std::string short_name;
    std::uint64_t size = 0;
};
struct Item {
    std::uint64_t id = 0;
    std::string name;
    std::string original_url;
    std::string download_state;
    double progress = 0;
    bool download_finished = false;
    bool download_present = false;
    std::optional<std::string> error;
    std::vector<File> files;
};

enum class ItemKind : std::uint8_t { WebDownload, Torrent };
// "webdl" or "torrents", as the paths name them.
std::string_view kind_word(ItemKind kind);

struct Waiting {
    std::optional<std::string> state;  // the service's own word for it; none when it named none (queued)
    float fraction = 0;
};
struct Ready {};
struct Failed {
    engine::ServiceFault fault;
};
using State = std::variant<Waiting, Ready, Failed>;
}  // namespace torbox

DebridError map_torbox_code(std::string_view error, std::string_view detail);
std::expected<json::Value, DebridError> read_torbox_answer(const ServiceAnswer& answer);
asio::awaitable<std::expected<json::Value, DebridError>> send_torbox(DebridClient& client,
                                                                     DebridRequest request,
                                                                     platform::CancelToken cancel = {});
net::Url torbox_url(const DebridEndpoints& endpoints, std::string_view path);

asio::awaitable<std::expected<torbox::Item, DebridError>> tb_item_query(ServiceAccount& account,
                                                                        const std::string& token,
                                                                        torbox::ItemKind kind,
                                                                        std::uint64_t id,
                                                                        platform::CancelToken cancel = {});
torbox::State tb_transfer_state(const torbox::Item& item);
asio::awaitable<std::expected<net::Url, DebridError>> tb_request_link(ServiceAccount& account,
                                                                      const std::string& token,
                                                                      torbox::ItemKind kind, std::uint64_t id,
                                                                      std::uint64_t file_id,
                                                                      platform::CancelToken cancel = {});
// `field` is the form pair naming what to fetch ("link" for a web download, "magnet" for a torrent).
asio::awaitable<std::expected<std::uint64_t, DebridError>> torbox_create(
    ServiceAccount& account, const std::string& token, std::pair<std::string, std::string> field,
    torbox::ItemKind kind, platform::CancelToken cancel = {});
// "TorBox is fetching the file: {state}, {percent}%" ("queued" without a state of the service's) in the
// interface language, as the download's log line is written: the percent in steps of 10.
std::string torbox_wait_text(const torbox::Waiting& waiting);

asio::awaitable<UnlockResult> torbox_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                            std::shared_ptr<engine::UnlockStatus> status,
                                            platform::CancelToken cancel);
asio::awaitable<std::expected<std::vector<std::string>, DebridError>> torbox_hosts(ServiceAccount& account);
// Deletes every web download of the service's list whose original address is the link; the first failure.
asio::awaitable<std::optional<DebridError>> torbox_remove_web_downloads(
    std::shared_ptr<ServiceAccount> account, net::Url link);

}  // namespace kzo::debrid

template <>
struct kzo::json::Record<kzo::debrid::torbox::Envelope> {
    using T = kzo::debrid::torbox::Envelope;
    static constexpr std::string_view name = "TbEnvelope";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::success>("success"),
        json::field<&T::detail>("detail"),
        json::field<&T::error>("error"),
        json::field<&T::data>("data"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::torbox::File> {
    using T = kzo::debrid::torbox::File;
    static constexpr std::string_view name = "File";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::id>("id").required(),
        json::field<&T::name>("name"),
        json::field<&T::short_name>("short_name"),
        json::field<&T::size>("size"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::torbox::Item> {
    using T = kzo::debrid::torbox::Item;
    static constexpr std::string_view name = "Item";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::id>("id"),
        json::field<&T::name>("name"),
        json::field<&T::original_url>("original_url"),
        json::field<&T::download_state>("download_state"),
        json::field<&T::progress>("progress"),
        json::field<&T::download_finished>("download_finished"),
        json::field<&T::download_present>("download_present"),
        json::field<&T::error>("error"),
        json::field<&T::files>("files"),
    });
};
