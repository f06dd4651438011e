// The task's run up to the transfer: which state to continue from, paths and claims, the first answer
// (is it the file, has it changed, does the server take ranges), the file's name and its part file.

#include <algorithm>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/content_disposition.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/part/disk_error.hpp"
#include "engine/part/free_space.hpp"
#include "engine/part/server_checksum.hpp"
#include "engine/paths/busy.hpp"
#include "engine/paths/inside.hpp"
#include "engine/plan/host_limits.hpp"
#include "engine/request/link_source.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/browser_request.hpp"
#include "engine/resolve/first_answer.hpp"
#include "engine/resolve/first_send.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/ftp_transfer.hpp"
#include "engine/task/job.hpp"
#include "engine/task/transfer_steps.hpp"
#include "platform/text/text.hpp"
#include "safesave/rename.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSpareBytes = 1024 * 1024;
constexpr std::uint64_t kPathSpare = 67;
constexpr std::uint64_t kBigFile = 1024 * 1024;

std::optional<std::string> header_text(const net::HeaderPairs& headers, std::string_view name) {
    const auto value = net::header_value(headers, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Is what comes back the file? Known before asking: a type the browser gave, the target's extension or
// the announced size say a page is not it.
bool page_is_not_the_file(const Job& job, bool to_folder) {
    if (job.asked.options.extras.mime && !is_html_type(*job.asked.options.extras.mime)) return true;
    const auto ext = split_extension(job.asked.target.dest.filename().string()).ext;
    if (!to_folder && ext.size() > 1 && is_known_extension(ext.substr(1)) && !is_page_extension(ext))
        return true;
    return job.asked.options.extras.browser_size && *job.asked.options.extras.browser_size >= kBigFile;
}

// The first request with its fallbacks (the host's other family, other identities) to `url`.
asio::awaitable<std::expected<net::Resolved, DownloadFailure>> request_first_answer(
    std::shared_ptr<Job> job, net::Url url, net::HeaderPairs source_headers,
    std::optional<std::uint64_t> resume_from, bool to_folder) {
    job->log("Connecting to " + url.host());
    // The item's own headers (a site's login, its referer) are for the link's host, never for the host
    // a debrid service handed out.
    const bool elsewhere = job->learnt.lease && url.host() != job->asked.target.url.host();
    net::HeaderPairs headers =
        first_request_headers(job->asked.options, elsewhere ? net::HeaderPairs{} : job->asked.target.headers);
    for (const auto& [name, value] : source_headers) set_header(headers, name, value);
    if (resume_from && job->learnt.facts.size && *resume_from < *job->learnt.facts.size) {
        set_header(headers, "Range", "bytes=" + std::to_string(*resume_from) + "-");
        if (const auto validator = if_range_validator(job->learnt.facts.validators))
            set_header(headers, "If-Range", *validator);
    }
    const bool strict_html = page_is_not_the_file(*job, to_folder);
    FirstSend send{url, std::move(headers), first_request_options(job->asked.options),
                   !job->asked.options.extras.mime.has_value(), strict_html};
    FirstRequestPlace place{
        job->disk.client,
        job->asked.options,
        *job->running,
        job->cancel,
        &job->runtime,
        [&job](const DownloadOptions& options) { return make_download_client(*job, options); },
        [&job](std::string text) { job->log(std::move(text)); },
        &job->asked.first_open,
        {}};
    if (sends_as_browser(job->asked.options, url)) {
        if (!job->disk.browser) {
            auto made = browser_like_client(job->strand, job->asked.options, url);
            if (!made) co_return std::unexpected(std::move(made.error()));
            job->disk.browser = std::move(*made);
        }
        place.browser = job->disk.browser;
    }
    auto sending = send_first_request(place, std::move(send));
    co_return co_await std::move(sending);
}

}  // namespace

std::shared_ptr<DownloadClient> make_download_client(Job& job, const DownloadOptions& options) {
    return std::make_shared<DownloadClient>(job.strand, client_settings(options), job.running->server);
}

// Creates or opens the part file (after the free-space and size checks) and sizes it when the size is known.
asio::awaitable<std::optional<DownloadFailure>> prepare_part_file(std::shared_ptr<Job> job, bool fresh) {
    const fs::path part_path = part_file_path(job->disk.file);
    const std::optional<std::uint64_t> needed =
        job->learnt.facts.size ? std::optional<std::uint64_t>(
                                     *job->learnt.facts.size -
                                     std::min(*job->learnt.facts.size, job->transfer.planner->bytes_done()))
                               : std::nullopt;
    const std::optional<std::uint64_t> length = job->learnt.facts.size;
    const bool truncate = fresh;
    const fs::path side = resume_file_path(job->disk.file);
    using Prepared = std::pair<std::shared_ptr<PartFile>, std::shared_ptr<const platform::OpenedFolder>>;
    auto prepare = [part_path, needed, length, truncate, side, roots = job->asked.options.write_roots,
                    held = job->disk.folder]() -> std::expected<Prepared, DownloadFailure> {
        std::shared_ptr<const platform::OpenedFolder> folder = held;
        // Checked when the part file is first made or opened, not at the add: the folder may be a link by
        // now. Once opened it is kept, so a link swapped in later leads no write elsewhere.
        if (!folder) {
            auto opened = open_folder_inside(roots, part_path.parent_path());
            if (!opened) return std::unexpected(DownloadFailure(std::move(opened.error())));
            folder = std::make_shared<const platform::OpenedFolder>(std::move(*opened));
        }
        if (needed) {
            if (const auto space = check_free_space(part_path)) {
                if (space->max_file_size && length && *length > *space->max_file_size) {
                    return std::unexpected(
                        DownloadFailure(engine::fail::TooBigForDrive{*length, space->file_system}));
                }
                if (*needed + kSpareBytes > space->free) {
                    return std::unexpected(DownloadFailure(engine::fail::NoSpace{*needed, space->free}));
                }
            }
        }
        // An old side file would count bytes the truncated part file no longer holds: it goes first, for
        // good, so a crash at any moment after leaves nothing that claims them.
        if (truncate && folder->remove_file(side.filename().string())) (void)folder->sync();
        auto opened = PartFile::open(*folder, part_path.filename().string(), truncate);
        if (!opened) return std::unexpected(DownloadFailure(opened.error()));
        auto part = std::make_shared<PartFile>(std::move(*opened));
        if (length) {
            if (auto sized = part->set_sparse_length(*length); !sized)
                return std::unexpected(DownloadFailure(sized.error()));
        }
        return Prepared{std::move(part), std::move(folder)};
    };
    auto prepared = co_await on_pool(*job, std::move(prepare));
    if (!prepared) co_return std::move(prepared.error());
    job->disk.part = std::move(prepared->first);
    job->disk.folder = std::move(prepared->second);
    co_return std::nullopt;
}

namespace {

fs::path destination_folder(const Job& job, bool to_folder) {
    return to_folder ? job.asked.target.dest : job.asked.target.dest.parent_path();
}

// Claims `file` as the download's target: its name fits and no other task holds it.
std::optional<DownloadFailure> claim_target(Job& job, const fs::path& file) {
    if (!path_fits(file.parent_path(), file.filename().string(), kPathSpare)) {
        return DownloadFailure(engine::fail::PathTooLong{file.string()});
    }
    auto claim = claim_file_name(*job.asked.paths, file);
    if (!claim) return DownloadFailure(engine::fail::InUse{file.string()});
    job.disk.claim = std::move(*claim);
    job.disk.file = file;
    std::lock_guard lock(job.running->mutex);
    job.running->path = file;
    return std::nullopt;
}

// No side file for a download that had written nothing yet (one started again from the start, one that
// failed before its first byte): there is nothing to start over from.
bool first_bytes_still_to_come(Job& job, const std::expected<ResumeState, ResumeStateError>& state) {
    if (state || state.error().fault != ResumeStateFault::Unread || !state.error().io ||
        state.error().io->kind != platform::IoErrorKind::NotFound)
        return false;
    std::lock_guard lock(job.running->mutex);
    return job.running->bytes_done == 0;
}

// Which state to continue from: the side file the mode names, when it is for this address.
asio::awaitable<void> choose_resume_state(std::shared_ptr<Job> job) {
    if (job->asked.mode != StartMode::ResumeOrFresh && job->asked.mode != StartMode::ContinueOrFresh)
        co_return;
    const fs::path side = job->asked.side_file_hint;
    auto read = [side] { return deserialize_resume_state(side); };
    auto state = co_await on_pool(*job, std::move(read));
    const std::string address = job->asked.target.url.serialize();
    if (state && state->url == address &&
        !(job->asked.mode == StartMode::ContinueOrFresh && state->finished)) {
        if (job->asked.mode == StartMode::ContinueOrFresh)
            job->log("Continuing the download this name was left by");
        if (job->asked.target.kind == DestKind::Folder) {
            // The first run chose the name and the state keeps it: the download goes on in that file
            // rather than looking for a free name again (its own part file would be in the way).
            job->asked.target.kind = DestKind::File;
            job->asked.target.dest = job->asked.target.dest / state->dest.filename();
        }
        state->dest = job->asked.target.dest;
        job->asked.resume = std::move(*state);
    } else if (job->asked.mode == StartMode::ResumeOrFresh && !first_bytes_still_to_come(*job, state)) {
        job->log("Starting over: " + (state ? std::string("the side file is for another address")
                                            : fmt_resume_state_error(state.error())));
    }
}

// Paths: the destination folder is there (once no other task moves it), and a named target is claimed.
asio::awaitable<std::optional<DownloadFailure>> claim_paths(std::shared_ptr<Job> job, bool to_folder) {
    const fs::path folder = destination_folder(*job, to_folder);
    const fs::path dest = job->asked.target.dest;
    auto check = [folder, dest, paths = job->asked.paths]() -> std::optional<DownloadFailure> {
        wait_while_path_busy(*paths, dest);
        if (!folder.empty()) wait_while_path_busy(*paths, folder);
        return folder_error(folder, dest);
    };
    if (auto error = co_await on_pool(*job, std::move(check))) co_return std::move(*error);
    job->disk.reservation = reserve_saving_path(*job->asked.paths, job->asked.target.dest);
    if (!to_folder) co_return claim_target(*job, job->asked.target.dest);
    co_return std::nullopt;
}

// A state sealed just before its rename needs only the end: the rename when the part file is there, the
// side file's removal when the rename was done. Neither there: none, and the download starts over.
asio::awaitable<std::optional<DownloadResult>> end_sealed_state(std::shared_ptr<Job> job) {
    const fs::path part_path = part_file_path(job->disk.file);
    // The target counts as the renamed download only with the download's size: a file of another size
    // there is someone else's (one the download was to be saved beside), never reported as this one.
    auto exists = [part_path, file = job->disk.file, size = job->asked.resume->size] {
        std::error_code ec;
        const bool part = fs::exists(part_path, ec);
        const auto length = fs::file_size(file, ec);
        return std::pair(part, !ec && (!size || length == *size));
    };
    const auto [part_there, file_there] = co_await on_pool(*job, std::move(exists));
    job->learnt.facts.size = job->asked.resume->size;
    job->learnt.facts.validators = {job->asked.resume->etag, job->asked.resume->last_modified};
    job->transfer.planner = Planner::resumed(job->learnt.facts.size.value_or(0), job->asked.resume->segments,
                                             job->asked.options.min_split, job->asked.options.tuning);
    if (part_there) co_return co_await finish(job);
    if (file_there) {
        auto remove = [side = resume_file_path(job->disk.file)] {
            std::error_code ignored;
            fs::remove(side, ignored);
        };
        co_await on_pool(*job, std::move(remove));
        job->disk.claim.reset();
        job->disk.reservation.reset();
        job->log("Complete: " + job->disk.file.string());
        job->set_state(RunState::Complete);
        co_return Finished{job->disk.file, job->learnt.facts.size.value_or(0), std::nullopt};
    }
    job->asked.resume.reset();
    co_return std::nullopt;
}

// The resume state's facts and plan taken over; gives the first byte not yet written.
std::uint64_t adopt_resume_state(Job& job) {
    job.learnt.facts.size = job.asked.resume->size;
    job.learnt.facts.validators = {job.asked.resume->etag, job.asked.resume->last_modified};
    job.learnt.server_checksum = job.asked.resume->server_checksum;
    job.learnt.name_from_server = job.asked.resume->name_from_server;
    auto segments = job.asked.resume->segments;
    merge_finished_segments(segments);
    job.transfer.planner = Planner::resumed(*job.learnt.facts.size, std::move(segments),
                                            job.asked.options.min_split, job.asked.options.tuning);
    if (job.transfer.planner->complete()) return *job.learnt.facts.size;
    for (const auto& seg : job.transfer.planner->segments()) {
        if (!seg.complete()) return seg.written;
    }
    return *job.learnt.facts.size;
}

// A resume needs its part file as long as the state says: gives the first unwritten byte, or none when the
// download starts over instead. Fails only when the mode allows nothing but a resume.
asio::awaitable<std::expected<std::optional<std::uint64_t>, DownloadFailure>> check_resume_part(
    std::shared_ptr<Job> job) {
    if (!job->asked.resume) co_return std::nullopt;
    const fs::path part_path = part_file_path(job->disk.file);
    auto length = [part_path]() -> std::optional<std::uint64_t> {
        std::error_code ec;
        const auto n = fs::file_size(part_path, ec);
        if (ec) return std::nullopt;
        return n;
    };
    const auto have = co_await on_pool(*job, std::move(length));
    std::optional<BadStateWhy> unusable;
    if (!have) {
        unusable = BadStateWhy::PartFileGone;
    } else if (job->asked.resume->part_length && *have < *job->asked.resume->part_length) {
        unusable = BadStateWhy::PartFileShort;
    }
    if (unusable) {
        if (job->asked.mode == StartMode::Resume)
            co_return std::unexpected(DownloadFailure(engine::fail::BadState{*unusable, {}}));
        job->log("Starting over: " + std::string(bad_state_source(*unusable)));
        job->asked.resume.reset();
        co_return std::nullopt;
    }
    if (!job->asked.resume->ranges || !job->asked.resume->size) {
        job->log("The server does not support ranges; starting over");
        job->asked.resume.reset();
        co_return std::nullopt;
    }
    co_return adopt_resume_state(*job);
}

// The link source (a probe's answer comes with the probe's unlocked address): unlocked, and renewed when
// its address has expired.
asio::awaitable<std::optional<DownloadFailure>> take_link_source(std::shared_ptr<Job> job) {
    if (job->asked.options.unlocker && !job->asked.first_open) {
        auto unlocking = unlock_link(job->asked.options.unlocker, job->asked.target.url, job->running,
                                     job->cancel, job->asked.options.retry_limit);
        auto unlocked = co_await std::move(unlocking);
        if (!unlocked) co_return std::move(unlocked.error());
        if (unlocked->unlocked) {
            job->learnt.lease =
                make_unlock_lease(job->asked.options.unlocker, job->asked.target.url, std::move(*unlocked),
                                  job->asked.options.reunlock, job->asked.options.retry_limit);
        }
    }
    if (!job->asked.first_open && job->learnt.lease &&
        lease_expired(*job->learnt.lease, std::chrono::system_clock::now())) {
        auto renewing = reunlock(job, job->learnt.lease->generation, "has expired");
        const Renewal renewal = co_await std::move(renewing);
        if (renewal == Renewal::Stopped) co_return DownloadFailure(net::fail::Cancelled{});
    }
    if (job->learnt.lease) apply_link_connections(*job, job->learnt.lease->source.max_connections);
    co_return std::nullopt;
}

// The first request; an unlocked address that no longer serves the file is unlocked anew.
asio::awaitable<std::expected<net::Resolved, DownloadFailure>> first_answer(
    std::shared_ptr<Job> job, std::optional<std::uint64_t> resume_from, bool to_folder) {
    for (;;) {
        const std::uint32_t generation = job->learnt.lease ? job->learnt.lease->generation : 0;
        const net::Url url = job->learnt.lease ? job->learnt.lease->source.address : job->asked.target.url;
        net::HeaderPairs source_headers =
            job->learnt.lease ? job->learnt.lease->source.headers : net::HeaderPairs{};
        auto requesting = request_first_answer(job, url, std::move(source_headers), resume_from, to_folder);
        auto sent = co_await std::move(requesting);
        // The first request has used up its retries when it gives back a failure worth retrying.
        if (sent || !job->learnt.lease || !calls_for_reunlock_after_retries(sent.error())) co_return sent;
        job->asked.first_open.reset();
        auto renewing = reunlock(job, generation, reunlock_reason(sent.error()));
        const Renewal renewal = co_await std::move(renewing);
        if (renewal == Renewal::Stopped) co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
        if (job->transfer.fatal) co_return std::unexpected(*job->transfer.fatal);
        if (renewal == Renewal::Refused)
            co_return std::unexpected(without_new_address(std::move(sent.error())));
    }
}

// Later requests go where the first answer came from, with the headers that got it (less its range).
void adopt_first_answer(Job& job, const net::Resolved& answer) {
    job.learnt.fetch_address = answer.final_address;
    if (job.learnt.lease)
        job.learnt.adopted_generation = job.learnt.checked_generation = job.learnt.lease->generation;
    // A host that allowed fewer connections a few minutes ago gets no more now.
    if (const auto fetched = net::Url::parse(job.learnt.fetch_address)) {
        if (const auto n = remembered_host_limit(fetched->host(), fetched->port()))
            job.transfer.connection_limit = std::min(job.transfer.connection_limit, *n);
    }
    job.learnt.fetch_headers = answer.request_headers;
    remove_header(job.learnt.fetch_headers, "Range");
    remove_header(job.learnt.fetch_headers, "If-Range");
    std::lock_guard lock(job.running->mutex);
    job.running->current_url = answer.final_address;
    job.running->request_headers = job.learnt.fetch_headers;
}

AnswerFacts facts_of(const net::Resolved& answer) {
    return AnswerFacts{net::answer_total_size(answer.status, answer.headers, answer.exact_body_length),
                       validators_of(answer.headers)};
}

enum class ResumeAnswer { Resumes, StartsOver };

// A resume's first answer: the same file (its range, or nothing more to fetch) goes on, the whole file
// again starts over; another file fails. The body is kept only when it starts over.
std::expected<ResumeAnswer, DownloadFailure> check_resumed_answer(Job& job, const net::Resolved& answer,
                                                                  std::optional<std::uint64_t> resume_from,
                                                                  std::shared_ptr<net::Exchange>& body) {
    AnswerFacts answered = facts_of(answer);
    if (answer.status == 206) {
        auto range = net::parse_content_range(answer.headers);
        if (!range) return std::unexpected(std::move(range.error()));
        answered.size = range->total;
        if (contradicts(job.learnt.facts, answered, job.asked.options.ignore_mtime))
            return std::unexpected(DownloadFailure(engine::fail::FileChanged{}));
        job.learnt.facts.ranges = RangeSupport::Yes;
        job.log("Resuming at " + engine::human_size(job.transfer.planner->bytes_done()));
        // Connections take the missing ranges anew; this answer only proved the file unchanged.
        body.reset();
        return ResumeAnswer::Resumes;
    }
    if (contradicts(job.learnt.facts, answered, job.asked.options.ignore_mtime))
        return std::unexpected(DownloadFailure(engine::fail::FileChanged{}));
    if (resume_from && *resume_from >= *job.learnt.facts.size) {
        body.reset();
        job.learnt.facts.ranges = RangeSupport::Yes;
        return ResumeAnswer::Resumes;
    }
    job.log("The server sent the whole file; starting over");
    job.asked.resume.reset();
    return ResumeAnswer::StartsOver;
}

// Naming: a folder target is named from the answer (its disposition, type and address, or the link
// source's name); a named target takes the disposition's name when the options ask.
std::optional<DownloadFailure> name_from_answer(Job& job, const net::Resolved& answer, bool to_folder) {
    const auto disposition = net::header_value(answer.headers, "Content-Disposition");
    if (to_folder) {
        NamingHints hints;
        if (disposition) hints.disposition_name = disposition_file_name(*disposition);
        hints.mime = header_text(answer.headers, "Content-Type");
        if (!hints.disposition_name && job.learnt.lease && job.learnt.lease->source.name)
            hints.disposition_name = job.learnt.lease->source.name;
        const std::string name = file_name_for(answer.final_address, &hints);
        auto claim = [&job](const fs::path& file) { return claim_target(job, file); };
        if (auto refused = claim_unique_name(job, name, claim)) return refused;
        job.learnt.name_from_server = hints.disposition_name.has_value();
        return std::nullopt;
    }
    if (!job.asked.options.name_mark || !disposition) return std::nullopt;
    const auto name = disposition_file_name(*disposition);
    if (!name) return std::nullopt;
    const fs::path candidate =
        unique_path_in(*job.asked.paths, destination_folder(job, to_folder), safe_file_name(*name));
    job.disk.claim.reset();
    if (auto refused = claim_target(job, candidate)) return refused;
    job.learnt.name_from_server = true;
    return std::nullopt;
}

// A fresh start learns the file's facts from its first answer, names the file and plans the transfer.
std::optional<DownloadFailure> start_fresh(Job& job, const net::Resolved& answer, bool to_folder) {
    const AnswerFacts answered = facts_of(answer);
    job.learnt.facts.size = answered.size;
    job.learnt.facts.validators = answered.validators;
    job.learnt.server_checksum = server_checksum(answer.status, answer.headers);
    job.learnt.facts.ranges = range_support_of(answer.status, answer.headers, answered.size);
    if (auto refused = name_from_answer(job, answer, to_folder)) return refused;
    plan_fresh(job);
    return std::nullopt;
}

// Once the size is known, the connections hold what a file of that size needs: those to come, and the
// first answer's, opened before.
void hold_for_size(Job& job, net::Exchange* first) {
    if (!job.learnt.facts.size || !job.disk.client) return;
    const BodyHolding holding = body_holding(job.asked.options.connections, job.learnt.facts.size);
    job.disk.client->set_holding(holding.held_bytes, holding.receive_bytes);
    if (first) first->set_held_bytes(holding.held_bytes);
}

// The first unwritten byte when everything before it is on disk (the written segments run from 0 to it).
bool written_up_to(const Planner& planner, std::uint64_t position) {
    std::uint64_t prefix = 0;
    for (const auto& seg : planner.segments()) {
        if (seg.start != prefix) break;
        prefix = seg.written;
        if (!seg.complete()) break;
    }
    return prefix == position;
}

// One connection writing from the first byte on hashes as it writes; a resume with one connection first
// hashes what the part file already holds.
asio::awaitable<void> prepare_stream_digest(std::shared_ptr<Job> job, bool fresh, bool whole_body,
                                            std::optional<std::uint64_t> resume_from) {
    const auto expected = job->checksums();
    if (expected.empty()) co_return;
    std::vector<HashAlgo> algos;
    for (const Hash& h : expected) algos.push_back(h.algo);
    if (fresh && whole_body) {
        job->disk.stream_digest = std::make_shared<StreamDigest>(algos);
        co_return;
    }
    if (fresh || job->asked.options.connections > 1 || !resume_from || job->transfer.planner->complete())
        co_return;
    if (!written_up_to(*job->transfer.planner, *resume_from)) co_return;
    const std::uint64_t prefix = *resume_from;
    auto digest = std::make_shared<StreamDigest>(algos);
    auto feed = [digest, path = part_file_path(job->disk.file), prefix] {
        return digest->feed_prefix(path, prefix);
    };
    if (co_await on_pool(*job, std::move(feed))) job->disk.stream_digest = std::move(digest);
}

// The transfer's first connection: it reads the first answer's body, or takes the first missing range.
void start_first_connection(const std::shared_ptr<Job>& job, bool fresh,
                            std::shared_ptr<net::Exchange> body) {
    if (fresh && body) {
        spawn_worker(job, 0, std::nullopt, std::move(body), 0);
    } else if (!job->transfer.planner->complete()) {
        auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
        if (auto assignment = job->transfer.planner->take(0, speed_of, job->setup_time()))
            spawn_worker(job, 0, assignment, nullptr, 0);
    }
}

// From the first answer on: checked against a resume, named, the part file, the transfer and the end.
asio::awaitable<DownloadResult> transfer_first_answer(std::shared_ptr<Job> job, net::Resolved answer,
                                                      std::optional<std::uint64_t> resume_from,
                                                      bool to_folder) {
    adopt_first_answer(*job, answer);
    std::shared_ptr<net::Exchange> body = std::move(answer.body);
    bool fresh = !job->asked.resume;
    if (job->asked.resume) {
        auto checked = check_resumed_answer(*job, answer, resume_from, body);
        if (!checked) co_return co_await end_failed(job, std::move(checked.error()));
        fresh = *checked == ResumeAnswer::StartsOver;
    }
    if (fresh) {
        if (auto refused = start_fresh(*job, answer, to_folder))
            co_return co_await end_failed(job, std::move(*refused));
    }
    publish_file_facts(*job);
    hold_for_size(*job, body.get());
    if (auto failed = co_await prepare_part_file(job, fresh))
        co_return co_await end_failed(job, std::move(*failed));
    co_await checkpoint(job);
    co_await prepare_stream_digest(job, fresh, body != nullptr, resume_from);
    start_first_connection(job, fresh, std::move(body));
    co_return co_await transfer_and_finish(job);
}

}  // namespace

asio::awaitable<DownloadResult> run_job(std::shared_ptr<Job> job) {
    job->set_state(RunState::Starting);
    co_await choose_resume_state(job);
    const bool to_folder = job->asked.target.kind == DestKind::Folder && !job->asked.resume;
    if (auto refused = co_await claim_paths(job, to_folder))
        co_return co_await end_failed(job, std::move(*refused));
    if (!job->disk.client) job->disk.client = make_download_client(*job, job->asked.options);
    if (job->asked.resume && job->asked.resume->finished) {
        if (auto ended = co_await end_sealed_state(job)) co_return std::move(*ended);
    }
    auto checked = co_await check_resume_part(job);
    if (!checked) co_return co_await end_failed(job, std::move(checked.error()));
    const std::optional<std::uint64_t> resume_from = *checked;
    if (is_ftp_scheme(job->asked.target.url.scheme())) {
        auto claim = [job](const fs::path& file) { return claim_target(*job, file); };
        co_return co_await ftp_transfer(job, resume_from, to_folder, claim);
    }
    // A probe's answer holds the whole file from its first byte: a resume asks for its own range.
    if (job->asked.resume) job->asked.first_open.reset();
    if (auto failed = co_await take_link_source(job)) co_return co_await end_failed(job, std::move(*failed));
    auto sent = co_await first_answer(job, resume_from, to_folder);
    if (!sent) co_return co_await end_failed(job, std::move(sent.error()));
    co_return co_await transfer_first_answer(job, std::move(*sent), resume_from, to_folder);
}

}  // namespace kzo::engine
