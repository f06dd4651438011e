#pragma once
// The transfer body of ftp, ftps and ftpes downloads: SIZE and MDTM for the size and the validator, REST
// for resumes and extra connections (each its own session), RETR on data connections.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/failure/download_failure.hpp"
#include "engine/ftp/address.hpp"
#include "engine/ftp/session.hpp"
#include "engine/net/failure.hpp"
#include "engine/plan/planner.hpp"
#include "engine/request/running.hpp"

namespace kzo::engine {

struct Job;

struct FtpJob {
    ftp::FtpAddress address;
    ftp::FtpRequest request;
    std::optional<ftp::FtpSession> first;  // connection 1's session, handed to its worker
};

using ClaimTarget = std::function<std::optional<engine::DownloadFailure>(const std::filesystem::path&)>;

// The run after the paths are claimed and a resume state is checked: `resume_from` is the first unwritten
// byte of a usable resume state. A folder destination is named from the address.
asio::awaitable<DownloadResult> ftp_transfer(std::shared_ptr<Job> job,
                                             std::optional<std::uint64_t> resume_from, bool to_folder,
                                             ClaimTarget claim_target);

}  // namespace kzo::engine
