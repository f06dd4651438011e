// The task's run up to the transfer: which state to continue from, paths and claims, the first answer
// (is it the file, has it changed, does the server take ranges), the file's name and its part file.

#include <algorithm>

#include "engine/naming/content_disposition.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/part/free_space.hpp"
#include "engine/part/server_checksum.hpp"
#include "engine/paths/busy.hpp"
#include "engine/plan/host_limits.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/first_answer.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/first_request.hpp"
#include "engine/task/ftp_transfer.hpp"
#include "engine/task/job.hpp"
#include "engine/task/link_source.hpp"
#include "engine/task/transfer_steps.hpp"
#include "platform/text.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;
using net::DownloadError;

namespace {

constexpr std::uint64_t kSpareBytes = 1024 * 1024;
constexpr std::uint64_t kPathSpare = 67;
constexpr std::uint64_t kBigFile = 1024 * 1024;

std::optional<std::string> header_text(const net::HeaderPairs& headers, std::string_view name) {
    const auto value = net::header_value(headers, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// The first request with its fallbacks (the host's other family, other identities) to `url`.
asio::awaitable<std::expected<net::Resolved, DownloadError>> request_first_answer(
    std::shared_ptr<Job> job, net::Url url, net::HeaderPairs source_headers,
    std::optional<std::uint64_t> resume_from, bool to_folder) {
    job->log("Connecting to " + url.host());
    net::HeaderPairs headers = first_request_headers(job->options, job->target.headers);
    for (const auto& [name, value] : source_headers) set_header(headers, name, value);
    if (resume_from && job->size && *resume_from < *job->size) {
        set_header(headers, "Range", "bytes=" + std::to_string(*resume_from) + "-");
        if (job->validators.etag && !job->validators.etag->starts_with("W/")) {
            set_header(headers, "If-Range", *job->validators.etag);
        } else if (job->validators.last_modified) {
            set_header(headers, "If-Range", *job->validators.last_modified);
        }
    }
    // Is what comes back the file? Known before asking: a type the browser gave, the target's extension or
    // the announced size say a page is not it.
    bool strict_html = false;
    if (job->options.extras.mime && !is_html_type(*job->options.extras.mime)) strict_html = true;
    {
        const auto ext = split_extension(job->target.dest.filename().string()).ext;
        if (!to_folder && ext.size() > 1 && is_known_extension(ext.substr(1)) && !is_page_extension(ext))
            strict_html = true;
    }
    if (job->options.extras.browser_size && *job->options.extras.browser_size >= kBigFile) strict_html = true;

    FirstSend send{url, std::move(headers), first_request_options(job->options),
                   !job->options.extras.mime.has_value(), strict_html};
    FirstRequestPlace place{
        job->client,
        job->options,
        *job->running,
        job->cancel,
        &job->runtime,
        [&job](const DownloadOptions& options) { return make_download_client(*job, options); },
        [&job](std::string text) { job->log(std::move(text)); },
        &job->first_open,
        {}};
    auto sending = send_first_request(place, std::move(send));
    co_return co_await std::move(sending);
}

}  // namespace

std::shared_ptr<DownloadClient> make_download_client(Job& job, const DownloadOptions& options) {
    return std::make_shared<DownloadClient>(job.strand, client_settings(options), job.running->server);
}

// Creates or opens the part file (after the free-space and size checks) and sizes it when the size is known.
asio::awaitable<std::optional<DownloadError>> prepare_part_file(std::shared_ptr<Job> job, bool fresh) {
    const fs::path part_path = part_file_path(job->file);
    const std::optional<std::uint64_t> needed =
        job->size
            ? std::optional<std::uint64_t>(*job->size - std::min(*job->size, job->planner->bytes_done()))
            : std::nullopt;
    const std::optional<std::uint64_t> length = job->size;
    const bool truncate = fresh;
    auto prepare = [part_path, needed, length,
                    truncate]() -> std::expected<std::shared_ptr<PartFile>, DownloadError> {
        if (needed) {
            if (const auto space = check_free_space(part_path)) {
                if (space->max_file_size && length && *length > *space->max_file_size) {
                    return std::unexpected(
                        DownloadError(net::fail::TooBigForDrive{*length, space->file_system}));
                }
                if (*needed + kSpareBytes > space->free) {
                    return std::unexpected(DownloadError(net::fail::NoSpace{*needed, space->free}));
                }
            }
        }
        auto opened = PartFile::open(part_path, truncate);
        if (!opened) return std::unexpected(std::move(opened.error()));
        auto part = std::make_shared<PartFile>(std::move(*opened));
        if (length) {
            if (auto sized = part->set_sparse_length(*length); !sized)
                return std::unexpected(std::move(sized.error()));
        }
        return part;
    };
    auto prepared = co_await on_pool(*job, std::move(prepare));
    if (!prepared) co_return std::move(prepared.error());
    job->part = std::move(*prepared);
    co_return std::nullopt;
}

asio::awaitable<DownloadResult> run_job(std::shared_ptr<Job> job) {
    job->set_state(RunState::Starting);
    // Which state to continue from.
    if (job->mode == StartMode::ResumeOrFresh || job->mode == StartMode::ContinueOrFresh) {
        const fs::path side = job->side_file_hint;
        auto read = [side] { return deserialize_resume_state(side); };
        auto state = co_await on_pool(*job, std::move(read));
        const std::string address = job->target.url.serialize();
        if (state && state->url == address && !(job->mode == StartMode::ContinueOrFresh && state->finished)) {
            if (job->mode == StartMode::ContinueOrFresh)
                job->log("Continuing the download this name was left by");
            if (job->target.kind == DestKind::Folder) {
                // The first run chose the name and the state keeps it: the download goes on in that file
                // rather than looking for a free name again (its own part file would be in the way).
                job->target.kind = DestKind::File;
                job->target.dest = job->target.dest / state->dest.filename();
            }
            state->dest = job->target.dest;
            job->resume = std::move(*state);
        } else if (job->mode == StartMode::ResumeOrFresh) {
            job->log("Starting over: " +
                     (state ? std::string("the side file is for another address") : state.error()));
        }
    }

    // Paths.
    const bool to_folder = job->target.kind == DestKind::Folder && !job->resume;
    const fs::path folder = to_folder ? job->target.dest : job->target.dest.parent_path();
    {
        const fs::path dest = job->target.dest;
        auto check = [folder, dest]() -> bool {
            wait_while_path_busy(dest);
            if (!folder.empty()) wait_while_path_busy(folder);
            std::error_code ec;
            return folder.empty() || fs::is_directory(folder, ec);
        };
        if (!co_await on_pool(*job, std::move(check))) {
            DownloadError error = DownloadError(net::fail::DestinationUnavailable{folder.string()});
            co_return co_await end_failed(job, std::move(error));
        }
    }
    job->reservation = reserve_saving_path(job->target.dest);
    auto claim_target = [&job](const fs::path& file) -> std::optional<DownloadError> {
        if (!path_fits(file.parent_path(), file.filename().string(), kPathSpare)) {
            return DownloadError(net::fail::PathTooLong{file.string()});
        }
        auto claim = claim_file_name(file);
        if (!claim) return DownloadError(net::fail::InUse{file.string()});
        job->claim = std::move(*claim);
        job->file = file;
        std::lock_guard lock(job->running->mutex);
        job->running->path = file;
        return std::nullopt;
    };
    if (!to_folder) {
        if (auto refused = claim_target(job->target.dest))
            co_return co_await end_failed(job, std::move(*refused));
    }

    if (!job->client) job->client = make_download_client(*job, job->options);

    // A state sealed just before its rename needs only the end.
    if (job->resume && job->resume->finished) {
        const fs::path part_path = part_file_path(job->file);
        auto exists = [part_path, file = job->file] {
            std::error_code ec;
            return std::pair(fs::exists(part_path, ec), fs::exists(file, ec));
        };
        const auto [part_there, file_there] = co_await on_pool(*job, std::move(exists));
        job->size = job->resume->size;
        job->validators = {job->resume->etag, job->resume->last_modified};
        job->planner = Planner::resumed(job->size.value_or(0), job->resume->segments, job->options.min_split,
                                        job->options.tuning);
        if (part_there) co_return co_await finish(job);
        if (file_there) {
            auto remove = [side = resume_file_path(job->file)] {
                std::error_code ignored;
                fs::remove(side, ignored);
            };
            co_await on_pool(*job, std::move(remove));
            job->claim.reset();
            job->reservation.reset();
            job->log("Complete: " + job->file.string());
            job->set_state(RunState::Complete);
            co_return Finished{job->file, job->size.value_or(0), std::nullopt};
        }
        job->resume.reset();
    }

    // A resume needs its part file as long as the state says.
    std::optional<std::uint64_t> resume_from;
    if (job->resume) {
        const fs::path part_path = part_file_path(job->file);
        auto length = [part_path]() -> std::optional<std::uint64_t> {
            std::error_code ec;
            const auto n = fs::file_size(part_path, ec);
            if (ec) return std::nullopt;
            return n;
        };
        const auto have = co_await on_pool(*job, std::move(length));
        std::optional<std::string> unusable;
        if (!have) {
            unusable = "the part file is gone";
        } else if (job->resume->part_length && *have < *job->resume->part_length) {
            unusable = "the part file is shorter than the resume state says";
        }
        if (unusable) {
            if (job->mode == StartMode::Resume) {
                DownloadError error = DownloadError(net::fail::BadState{*unusable});
                co_return co_await end_failed(job, std::move(error));
            }
            job->log("Starting over: " + *unusable);
            job->resume.reset();
        } else if (!job->resume->ranges || !job->resume->size) {
            job->log("The server does not support ranges; starting over");
            job->resume.reset();
        } else {
            job->size = job->resume->size;
            job->validators = {job->resume->etag, job->resume->last_modified};
            job->server_checksum = job->resume->server_checksum;
            job->name_from_server = job->resume->name_from_server;
            auto segments = job->resume->segments;
            merge_finished_segments(segments);
            job->planner = Planner::resumed(*job->size, std::move(segments), job->options.min_split,
                                            job->options.tuning);
            if (job->planner->complete()) {
                resume_from = *job->size;
            } else {
                for (const auto& seg : job->planner->segments()) {
                    if (!seg.complete()) {
                        resume_from = seg.written;
                        break;
                    }
                }
            }
        }
    }

    if (is_ftp_scheme(job->target.url.scheme())) {
        co_return co_await ftp_transfer(job, resume_from, to_folder, claim_target);
    }

    // A probe's answer holds the whole file from its first byte: a resume asks for its own range.
    if (job->resume) job->first_open.reset();

    // The link source (a probe's answer comes with the probe's unlocked address).
    if (job->options.unlocker && !job->first_open) {
        auto unlocking = unlock_link(job->options.unlocker, job->target.url, job->running, job->cancel,
                                     job->options.retry_limit);
        auto unlocked = co_await std::move(unlocking);
        if (!unlocked) co_return co_await end_failed(job, std::move(unlocked.error()));
        if (unlocked->unlocked) {
            job->lease = make_unlock_lease(job->options.unlocker, job->target.url, std::move(*unlocked),
                                           job->options.reunlock, job->options.retry_limit);
        }
    }
    if (!job->first_open && job->lease && lease_expired(*job->lease, std::chrono::system_clock::now())) {
        auto renewing = reunlock(job, job->lease->generation, "has expired");
        const Renewal renewal = co_await std::move(renewing);
        if (renewal == Renewal::Stopped) {
            DownloadError stopped = DownloadError(net::fail::Cancelled{});
            co_return co_await end_failed(job, std::move(stopped));
        }
    }
    if (job->lease) apply_link_connections(*job, job->lease->source.max_connections);

    // The first request; an unlocked address that no longer serves the file is unlocked anew.
    std::expected<net::Resolved, DownloadError> sent;
    for (;;) {
        const std::uint32_t generation = job->lease ? job->lease->generation : 0;
        const net::Url url = job->lease ? job->lease->source.address : job->target.url;
        net::HeaderPairs source_headers = job->lease ? job->lease->source.headers : net::HeaderPairs{};
        auto requesting = request_first_answer(job, url, std::move(source_headers), resume_from, to_folder);
        sent = co_await std::move(requesting);
        // The first request has used up its retries when it gives back a failure worth retrying.
        if (sent || !job->lease || !calls_for_reunlock_after_retries(sent.error())) break;
        job->first_open.reset();
        const std::string why = reunlock_reason(sent.error());
        auto renewing = reunlock(job, generation, why);
        const Renewal renewal = co_await std::move(renewing);
        if (renewal == Renewal::Stopped) {
            DownloadError stopped = DownloadError(net::fail::Cancelled{});
            co_return co_await end_failed(job, std::move(stopped));
        }
        if (job->fatal) {
            DownloadError changed = *job->fatal;
            co_return co_await end_failed(job, std::move(changed));
        }
        if (renewal == Renewal::Refused) {
            sent = std::unexpected(without_new_address(std::move(sent.error())));
            break;
        }
    }
    if (!sent) co_return co_await end_failed(job, std::move(sent.error()));
    net::Resolved answer = std::move(*sent);
    job->fetch_address = answer.final_address;
    if (job->lease) job->adopted_generation = job->checked_generation = job->lease->generation;
    // A host that allowed fewer connections a few minutes ago gets no more now.
    if (const auto fetched = net::Url::parse(job->fetch_address)) {
        if (const auto n = remembered_host_limit(fetched->host(), fetched->port()))
            job->connection_limit = std::min(job->connection_limit, *n);
    }
    job->fetch_headers = answer.request_headers;
    remove_header(job->fetch_headers, "Range");
    remove_header(job->fetch_headers, "If-Range");
    {
        std::lock_guard lock(job->running->mutex);
        job->running->current_url = answer.final_address;
        job->running->request_headers = job->fetch_headers;
    }

    const auto total = net::answer_total_size(answer.status, answer.headers, answer.exact_body_length);
    const Validators answered{header_text(answer.headers, "ETag"),
                              header_text(answer.headers, "Last-Modified")};
    std::shared_ptr<net::Exchange> first_body = std::move(answer.body);
    std::uint64_t first_position = 0;
    bool fresh = !job->resume;

    if (job->resume) {
        const bool etag_differs =
            job->validators.etag && answered.etag && *answered.etag != *job->validators.etag;
        const bool mtime_differs = !job->options.ignore_mtime && job->validators.last_modified &&
                                   answered.last_modified &&
                                   *answered.last_modified != *job->validators.last_modified;
        if (answer.status == 206) {
            auto range = net::parse_content_range(answer.headers);
            if (!range) co_return co_await end_failed(job, std::move(range.error()));
            if ((range->total && *range->total != *job->size) || etag_differs || mtime_differs) {
                DownloadError error = DownloadError(net::fail::FileChanged{});
                co_return co_await end_failed(job, std::move(error));
            }
            job->support = RangeSupport::Yes;
            job->log("Resuming at " + net::human_size(job->planner->bytes_done()));
            // Connections take the missing ranges anew; this answer only proved the file unchanged.
            first_body.reset();
        } else if (etag_differs || mtime_differs || (total && *total != *job->size)) {
            DownloadError error = DownloadError(net::fail::FileChanged{});
            co_return co_await end_failed(job, std::move(error));
        } else if (resume_from && *resume_from >= *job->size) {
            first_body.reset();
            job->support = RangeSupport::Yes;
        } else {
            job->log("The server sent the whole file; starting over");
            job->resume.reset();
            fresh = true;
        }
    }

    if (fresh) {
        job->size = total;
        job->validators = answered;
        job->server_checksum = server_checksum(answer.status, answer.headers);
        job->support = range_support_of(answer.status, answer.headers, total);
        if (to_folder) {
            NamingHints hints;
            if (const auto disposition = net::header_value(answer.headers, "Content-Disposition")) {
                hints.disposition_name = disposition_file_name(*disposition);
            }
            hints.mime = header_text(answer.headers, "Content-Type");
            if (!hints.disposition_name && job->lease && job->lease->source.name)
                hints.disposition_name = job->lease->source.name;
            const std::string name = file_name_for(answer.final_address, &hints);
            if (auto refused = claim_unique_name(*job, name, claim_target))
                co_return co_await end_failed(job, std::move(*refused));
            job->name_from_server = hints.disposition_name.has_value();
        } else if (job->options.name_mark) {
            if (const auto disposition = net::header_value(answer.headers, "Content-Disposition")) {
                if (const auto name = disposition_file_name(*disposition)) {
                    const fs::path candidate = unique_path_in(folder, safe_file_name(*name));
                    job->claim.reset();
                    if (auto refused = claim_target(candidate))
                        co_return co_await end_failed(job, std::move(*refused));
                    job->name_from_server = true;
                }
            }
        }
        plan_fresh(*job);
    }
    publish_file_facts(*job);

    // The part file.
    if (auto failed = co_await prepare_part_file(job, fresh))
        co_return co_await end_failed(job, std::move(*failed));
    co_await checkpoint(job);

    // One connection writing from the first byte on hashes as it writes; a resume with one connection
    // first hashes what the part file already holds.
    if (const auto expected = job->checksums(); !expected.empty()) {
        std::vector<HashAlgo> algos;
        for (const Hash& h : expected) algos.push_back(h.algo);
        if (fresh && first_body) {
            job->stream_digest = std::make_shared<StreamDigest>(algos);
        } else if (!fresh && job->options.connections <= 1 && resume_from && !job->planner->complete()) {
            // Only when everything before the first unwritten byte is on disk.
            std::uint64_t prefix = 0;
            for (const auto& seg : job->planner->segments()) {
                if (seg.start != prefix) break;
                prefix = seg.written;
                if (!seg.complete()) break;
            }
            if (prefix == *resume_from) {
                auto digest = std::make_shared<StreamDigest>(algos);
                auto feed = [digest, path = part_file_path(job->file), prefix] {
                    return digest->feed_prefix(path, prefix);
                };
                if (co_await on_pool(*job, std::move(feed))) job->stream_digest = std::move(digest);
            }
        }
    }

    // The transfer.
    if (fresh && first_body) {
        spawn_worker(job, 0, std::nullopt, std::move(first_body), first_position);
    } else if (!job->planner->complete()) {
        auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
        if (auto assignment = job->planner->take(0, speed_of, job->setup_time()))
            spawn_worker(job, 0, assignment, nullptr, 0);
    }
    co_return co_await transfer_and_finish(job);
}

}  // namespace kzo::engine
