#include "engine/task/one_off_client.hpp"

namespace kzo::engine {

ClientSettings client_settings(const DownloadOptions& options) {
    ClientSettings settings;
    settings.proxy = options.proxy;
    settings.allowed_certs = options.allowed_certs;
    settings.ca_file = options.ca_file;
    settings.connect_timeout = options.connect_timeout;
    settings.read_timeout = options.read_timeout;
    settings.fixed_addresses = options.fixed_addresses;
    settings.avoided_families = options.avoided_families;
    return settings;
}

std::expected<std::shared_ptr<DownloadClient>, net::DownloadError> one_off_client(asio::any_io_executor executor,
                                                                                 const DownloadOptions& options) {
    return std::make_shared<DownloadClient>(std::move(executor), client_settings(options), nullptr);
}

}  // namespace kzo::engine
