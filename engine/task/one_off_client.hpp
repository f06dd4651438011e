#pragma once
// An HTTP client for a few single requests on behalf of a download (a remote ZIP's table and entries): the
// download's proxy, certificates, time limits and fixed addresses, without its progress hook.

#include <asio/any_io_executor.hpp>

#include <expected>
#include <memory>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/client.hpp"
#include "engine/request/first_request.hpp"
#include "engine/request/options.hpp"

namespace kzo::engine {

// A client on `executor` with the settings of `options`; its requests must run on that executor, which is a
// strand (or has one thread): the client's callbacks and its requests must never run at once.
std::expected<std::shared_ptr<DownloadClient>, engine::DownloadFailure> one_off_client(
    asio::any_io_executor executor, const DownloadOptions& options);

}  // namespace kzo::engine
