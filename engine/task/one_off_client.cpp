/*
 * Builds a separate client from a download's options, converted by the same client_settings call
 * the job's own client uses.
 */
#include "engine/task/one_off_client.hpp"
#include "engine/failure/download_failure.hpp"

namespace kzo::engine {

std::expected<std::shared_ptr<DownloadClient>, engine::DownloadFailure> one_off_client(
    asio::any_io_executor executor, const DownloadOptions& options) {
    // Null takes the place of the job's running->server that make_download_client passes, so this
    // client is tied to no job.
    return std::make_shared<DownloadClient>(std::move(executor), client_settings(options), nullptr);
}

}  // namespace kzo::engine
