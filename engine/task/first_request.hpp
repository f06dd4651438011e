#pragma once
// The pieces of a download's first request that the task and the file-information probe share: the
// client settings, the headers and the request options from the download's options.

#include "engine/net/request.hpp"
#include "engine/resolve/client.hpp"
#include "engine/task/options.hpp"

namespace kzo::engine {

ClientSettings client_settings(const DownloadOptions& options);
// The extra headers with the agent and the referer the options give, where the headers have none.
net::HeaderPairs first_request_headers(const DownloadOptions& options, net::HeaderPairs headers);
net::RequestOptions first_request_options(const DownloadOptions& options);

}  // namespace kzo::engine
