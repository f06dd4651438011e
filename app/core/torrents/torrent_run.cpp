#include "app/core/torrents/torrent_run.hpp"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "app/core/app_core.hpp"
#include "app/core/torrents/ownership/ledger.hpp"
#include "engine/part/origin_mark.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "torrent/storage/authorized_storage.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// Raises `highest` to `state`; false when it was there or above already.
bool raise_to(std::atomic<std::uint8_t>& highest, std::uint8_t state) {
    std::uint8_t seen = highest.load();
    do {
        if (seen >= state) return false;
    } while (!highest.compare_exchange_weak(seen, state));
    return true;
}

engine::RunError message(std::string_view source) {
    return engine::RunError::Message{source, {}};
}

// "ip:port" or "[ip]:port" with a port of 1 to 65535.
bool is_socket_address(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) return false;
    std::string_view host = text.substr(0, colon);
    if (host.starts_with('[') && host.ends_with(']')) {
        auto ip = torrent::parse_ip_text(host.substr(1, host.size() - 2));
        return ip && ip->v6;
    }
    auto ip = torrent::parse_ip_text(host);
    return ip && !ip->v6 && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The identities the record allows for each file (made or allowed by the user), kept while the record stays
// the version read: a check of a torrent of many files reopens each of them, and each reopen read and parsed
// the whole record again. Used under the token's lock only.
struct AllowedIdentities {
    std::optional<RecordVersion> version;
    std::optional<RecordFailure> failure;
    std::unordered_map<std::uint64_t, std::vector<platform::FileIdentity>> known;

    void refresh(const PrepareRequest& base) {
        const RecordVersion now = record_version(base.torrents_folder, base.ownership.token);
        if (version == now) return;
        known.clear();
        failure.reset();
        auto ledger = read_ownership(base.ownership, base.torrents_folder);
        if (!ledger) {
            failure = ledger.error();
        } else {
            for (const auto* list : {&ledger->files, &ledger->consented})
                for (const Receipt& r : *list) known[r.index].push_back(r.identity);
        }
        // A version that changed while it was read is read again next time.
        version = record_version(base.torrents_folder, base.ownership.token) == now ? std::optional(now)
                                                                                    : std::nullopt;
    }
    bool allows(std::uint64_t index, const platform::FileIdentity& identity) const {
        auto found = known.find(index);
        return found != known.end() && std::ranges::find(found->second, identity) != found->second.end();
    }
};

platform::IoError refused_by_record(StorageRefusal& refusal, const RecordFailure& failure) {
    // The system's failure is the engine's own to word; the record's fault goes in English.
    if (const auto* io = std::get_if<platform::IoError>(&failure)) return *io;
    const engine::RunError why = record_failure(failure);
    return refuse_storage(
        refusal, platform::IoError::make(platform::IoErrorKind::InvalidData, engine::run_error_log_text(why)),
        why);
}

// The engine may reopen a closed file only while it is still the one the record knows.
torrent::OpenCallback reopen_by_record(PrepareRequest base, std::shared_ptr<StorageRefusal> refusal) {
    std::unordered_map<std::uint64_t, std::size_t> claims;
    for (std::size_t i = 0; i < base.ownership.files.size(); ++i) claims[base.ownership.files[i].index] = i;
    return [base = std::move(base), refusal = std::move(refusal), claims = std::move(claims),
            allowed = std::make_shared<AllowedIdentities>()](
               int index) -> platform::IoResult<torrent::PreparedFile> {
        const auto claim = index < 0 ? claims.end() : claims.find(static_cast<std::uint64_t>(index));
        if (claim == claims.end())
            return std::unexpected(
                platform::IoError::because(platform::IoErrorKind::NotFound, "no such file"));
        const model::Claim& claimed = base.ownership.files[claim->second];
        const fs::path full = claim_full_path(base, claimed);
        std::shared_ptr<std::mutex> lock = ownership_lock(base.ownership.token);
        std::lock_guard hold(*lock);
        allowed->refresh(base);
        if (allowed->failure) return std::unexpected(refused_by_record(*refusal, *allowed->failure));
        torrent::FileHandle file(::open(full.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (!file) return platform::last_os_error();
        auto identity = platform::descriptor_identity(file.fd());
        if (!identity || !allowed->allows(claimed.index, *identity))
            return std::unexpected(
                refuse_storage(*refusal,
                               platform::IoError::make(platform::IoErrorKind::PermissionDenied,
                                                       std::string(torrent::kReplacedWhilePaused)),
                               message(torrent::kReplacedWhilePaused)));
        return torrent::PreparedFile{index, full, std::move(file)};
    };
}

void fail(TorrentStartState& state, engine::RunError error) {
    std::lock_guard hold(state.mutex);
    state.phase = TorrentStartState::Phase::Failed;
    state.failure = std::move(error);
}

std::optional<platform::IoError> wait_kept_write(const KeptWrites& writes, const std::string& key) {
    writes.files.wait(key);
    std::shared_future<std::optional<platform::IoError>> pending;
    {
        std::lock_guard hold(const_cast<KeptWrites&>(writes).mutex);
        auto found = writes.pending.find(key);
        if (found == writes.pending.end()) return std::nullopt;
        pending = found->second;
    }
    return pending.get();
}

// The question of a start that found files the program did not make, their names in it (the first eight).
std::string consent_text(const std::vector<torrent::PreparedFile>& files) {
    constexpr std::size_t kNamesShown = 8;
    std::string text(i18n::translate(kConsentQuestion));
    text += "\n\n";
    for (std::size_t i = 0; i < files.size() && i < kNamesShown; ++i)
        text += i18n::isolate_text(i18n::kFsi, files[i].path.string()) + "\n";
    if (files.size() > kNamesShown)
        text += i18n::plural_text(files.size() - kNamesShown, "And {n} other file.", "And {n} other files.");
    return text;
}

// Asks the user about the files the program did not make; false when declined or nobody can answer.
bool consent_given(const TorrentContext& context, const TorrentStartInput& input,
                   const std::vector<torrent::PreparedFile>& files) {
    std::string names;
    for (const torrent::PreparedFile& file : files) names += (names.empty() ? "" : ", ") + file.path.string();
    const bool asked = input.may_ask && context.consent;
    if (!asked || !context.consent->ask(consent_text(files))) {
        log::warn(kLogTarget,
                  "torrent " + input.key + ": files that KZO did not make are there (" + names +
                      (asked ? "); the user declined them" : "); nobody can allow them without a window") +
                      ", so the start is declined");
        return false;
    }
    log::info(kLogTarget,
              "torrent " + input.key + ": the user allowed the files that are there (" + names + ")");
    return true;
}

// The files, checked against the record and the kept .torrent; why not. Files the program did not make are
// used only when the user allows them.
std::expected<PrepareRequest, engine::RunError> prepared_files(
    const TorrentContext& context, const TorrentStartInput& input, const fs::path& folder,
    const std::string& bytes, torrent::PreparedFiles& prepared, const std::atomic<bool>& stop) {
    if (!input.spec.ownership) return std::unexpected(message("The torrent ownership record is invalid"));
    if (auto match = check_claims_against_torrent(*input.spec.ownership, bytes, input.key); !match)
        return std::unexpected(std::move(match.error()));
    PrepareRequest request;
    request.ownership = *input.spec.ownership;
    request.torrents_folder = folder;
    request.root = input.spec.folder;
    if (request.ownership.files.size() == 1) request.single_file = input.dest;
    request.selected = input.spec.files;
    request.write_roots = input.write_roots;
    request.stop = &stop;
    // Files that change while the user is asked are asked about again, three times at most.
    constexpr int kAttempts = 3;
    int attempts = 1;
    PrepareOutcome outcome = prepare_torrent_files(request);
    while (auto* ask = outcome ? nullptr : std::get_if<ConsentRequired>(&outcome.error())) {
        if (!consent_given(context, input, ask->files)) return std::unexpected(message(kConsentDeclined));
        if (attempts == kAttempts) return std::unexpected(message(kDestinationKeepsChanging));
        ++attempts;
        outcome = prepare_torrent_files(request, std::move(ask->files));
    }
    // The session's own preparations later are no part of this start.
    request.stop = nullptr;
    if (outcome) {
        prepared = std::move(*outcome);
        return request;
    }
    return std::unexpected(prepare_failure(outcome.error()));
}

// The session has the torrent: its piece order and limits, then the start counts as done.
void report_started(const TorrentStartInput& input, TorrentStartState& state, torrent::SessionPtr session) {
    (void)torrent::set_piece_order(*session, input.key, piece_order_mode(input.spec));
    {
        // Its own upload limit from the start (or the one a window set meanwhile, which the session may
        // hold already), and the download limit as it is now: a limit set later finds the session here.
        std::lock_guard hold(state.mutex);
        const std::optional<std::uint64_t> upload = state.upload_asked.value_or(input.spec.upload_limit);
        const std::optional<torrent::TorrentLimits> kept = torrent::torrent_limits(*session, input.key);
        const TorrentLimit down = state.download_limit.value_or(
            TorrentLimit{kept && kept->download != 0, kept ? kept->download : 0});
        (void)torrent::set_torrent_limits(*session, input.key, down.on, down.bytes_per_second,
                                          upload.has_value(), upload.value_or(0));
        state.phase = TorrentStartState::Phase::Started;
        state.session = session;
    }
    // A stop asked while this ran may have found no session yet.
    if (state.stop_asked.load()) (void)torrent::pause_torrent(*session, input.key);
}

// The session part of a start: the session, the files handed over, then a resume or an add.
void start_in_session(const TorrentContext& context, const TorrentStartInput& input, TorrentStartState& state,
                      const PrepareRequest& request, torrent::PreparedFiles prepared,
                      const std::string& bytes) {
    auto started = start_torrents(context, input.known, input.binding);
    if (auto* failure = std::get_if<engine::RunError>(&started)) return fail(state, *failure);
    torrent::SessionPtr session = std::get<torrent::SessionPtr>(started);
    const fs::path session_folder = torrent::session_folder(*session);
    authorize_torrent(session_folder, input.key, request, std::move(prepared), state.storage_refusal);
    if (input.register_only && torrent::session_has_torrent(*session, input.key)) {
        // Nothing to resume: the files it may now use are handed over and it goes on as it was.
    } else if (torrent::session_has_torrent(*session, input.key)) {
        if (auto resumed = torrent::resume_torrent(*session, input.key); !resumed)
            return fail(state, torrent::torrent_run_error(resumed.error()));
    } else {
        auto added = torrent::add_torrent(*session, bytes, input.spec.folder.string(), input.spec.files,
                                          input.peers, input.paused);
        if (!added) {
            torrent::forget_authorized_torrent(session_folder, input.key);
            return fail(state, torrent::torrent_run_error(added.error()));
        }
    }
    report_started(input, state, std::move(session));
}

// Resumes the torrent when the running session holds it; false when it does not.
bool resume_held(const TorrentContext& context, const TorrentStartInput& input, TorrentStartState& state) {
    torrent::SessionPtr session;
    {
        std::lock_guard hold(context.slot->mutex);
        session = context.slot->session;
    }
    if (!session || input.paused) return false;
    bool held = false;
    context.gate->run([&] {
        held = torrent::session_has_torrent(*session, input.key);
        if (!held) return;
        if (auto resumed = input.register_only ? torrent::TorrentResult<void>{}
                                               : torrent::resume_torrent(*session, input.key);
            !resumed)
            return fail(state, torrent::torrent_run_error(resumed.error()));
        report_started(input, state, session);
    });
    return held;
}

// The start's claim on its paths stays with a started torrent and goes with any other end.
void settle_session_claim(const TorrentContext& context, const std::string& key, TorrentStartState& state) {
    std::lock_guard hold(state.mutex);
    if (state.phase == TorrentStartState::Phase::Started)
        confirm_session_claim(*context.session_claims, key);
    else
        drop_session_claim(*context.session_claims, key);
}

}  // namespace

fs::path kept_torrent_path(const fs::path& torrents_folder, std::string_view key) {
    return torrents_folder / "files" / (platform::to_ascii_lower(key) + ".torrent");
}

std::vector<std::string> lab_peers() {
    std::vector<std::string> peers;
    // Read as the environment says now: a test sets the mode and the peers after the process read the mode.
    if (!platform::offscreen_test_mode_now()) return peers;
    const std::optional<std::string> value = platform::env_var("KZO_LAB_PEERS");
    if (!value) return peers;
    std::string_view rest = *value;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = platform::trim_unicode_space(rest.substr(0, comma));
        if (is_socket_address(piece)) peers.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return peers;
}

platform::IoError refuse_storage(StorageRefusal& kept, platform::IoError given, engine::RunError why) {
    std::string words = torrent::storage_error_words(given);
    std::lock_guard hold(kept.mutex);
    kept.failure = std::move(why);
    kept.engine_words = std::move(words);
    return given;
}

std::optional<engine::RunError> storage_refusal_behind(StorageRefusal& kept, std::string_view engine_error) {
    std::lock_guard hold(kept.mutex);
    if (!kept.failure || kept.engine_words != engine_error) return std::nullopt;
    return kept.failure;
}

void authorize_torrent(const fs::path& session_folder, std::string_view key, const PrepareRequest& base,
                       torrent::PreparedFiles first, std::shared_ptr<StorageRefusal> refusal) {
    auto torrent = std::make_shared<torrent::AuthorizedTorrent>();
    torrent->destination = base.root;
    torrent->prepared = std::move(first);
    torrent->prepare = std::make_shared<torrent::PrepareCallback>(
        [base, refusal]() -> platform::IoResult<torrent::PreparedFiles> {
            PrepareOutcome again = prepare_torrent_files(base);
            if (again) return std::move(*again);
            // The storage and its log take the English text; the system's words are the same in both.
            const engine::RunError why = prepare_failure(again.error());
            platform::IoError given = platform::IoError::make(platform::IoErrorKind::PermissionDenied,
                                                              engine::run_error_log_text(why));
            if (std::holds_alternative<platform::IoError>(again.error()))
                return std::unexpected(std::move(given));
            return std::unexpected(refuse_storage(*refusal, std::move(given), why));
        });
    torrent->open = std::make_shared<torrent::OpenCallback>(reopen_by_record(base, std::move(refusal)));
    torrent::register_authorized_torrent(session_folder, platform::to_ascii_lower(key), std::move(torrent));
}

void run_torrent_start(const TorrentContext& context, const KeptWrites& writes, TorrentStartInput input,
                       TorrentStartState& state) {
    if (input.spec.ownership)
        if (auto failed = await_ownership_write(*context.ownership_writes, input.spec.ownership->token))
            return fail(state, std::move(*failed));
    if (auto failed = wait_kept_write(writes, input.key)) return fail(state, engine::io_run_error(*failed));
    std::optional<fs::path> folder = context.torrents_folder();
    if (!folder) return fail(state, message("no data folder for torrents"));
    auto bytes =
        platform::read_regular_file(kept_torrent_path(*folder, input.key), torrent::kMaxTorrentFileBytes);
    // Before any file is opened or made: no path another download or torrent takes.
    if (input.spec.ownership) {
        const auto paths = torrent_destination_paths(*input.spec.ownership, input.spec.folder, input.dest);
        if (!claim_torrent_destination(*context.session_claims, input.key, paths, input.claims,
                                       input.batch.get())
                 .empty())
            return fail(state, message(kDestinationClaimed));
    }
    if (!bytes) {
        // A torrent the session still holds (paused) needs no kept file: the session has its metadata and
        // the files it may use.
        if (!resume_held(context, input, state)) fail(state, message(kKeptTorrentMissing));
        return settle_session_claim(context, input.key, state);
    }
    torrent::PreparedFiles prepared;
    auto request = prepared_files(context, input, *folder, *bytes, prepared, state.stop_asked);
    if (request) {
        bool ran = false;
        context.gate->run([&] {
            ran = true;
            start_in_session(context, input, state, *request, std::move(prepared), *bytes);
        });
        if (!ran) fail(state, engine::RunError::Message{kClosingText, {}});
    } else if (!state.stop_asked.load()) {
        // A stop that ended the preparation leaves the run stopped, not failed.
        fail(state, request.error());
    }
    settle_session_claim(context, input.key, state);
}

TorrentRun::TorrentRun(std::string key, std::shared_ptr<TorrentStartState> state, bool keep_sharing,
                       std::shared_ptr<platform::Runtime> runtime, std::shared_ptr<SessionGate> gate,
                       fs::path folder, fs::path dest, bool mark_origin)
    : key_(std::move(key)),
      state_(std::move(state)),
      keep_sharing_(keep_sharing),
      runtime_(std::move(runtime)),
      gate_(std::move(gate)),
      folder_(std::move(folder)),
      dest_(std::move(dest)),
      mark_origin_(mark_origin) {}

void TorrentRun::stop_once(const torrent::SessionPtr& session) const {
    if (stop_started_->exchange(true) || !runtime_) return;
    runtime_->post([session, key = key_, gate = gate_] {
        gate->run([&] { (void)torrent::stop_torrent(*session, key); });
    });
}

void TorrentRun::stop() {
    if (stopped_->exchange(true)) return;
    state_->stop_asked.store(true);
    torrent::SessionPtr session;
    {
        std::lock_guard hold(state_->mutex);
        session = state_->session;
    }
    // Still starting: the start sees the stop and pauses it itself.
    if (!session || !runtime_) return;
    auto figures = torrent::copy_torrent_stats(*session, key_);
    if (figures && figures->state == torrent::TorrentPhase::Finished) return stop_once(session);
    runtime_->post([session, key = key_, gate = gate_] {
        gate->run([&] { (void)torrent::pause_torrent(*session, key); });
    });
}

void TorrentRun::set_speed_limit(bool on, std::uint64_t rate) {
    // Under the start's lock: a start under way applies this value, a started one has its session here.
    std::lock_guard hold(state_->mutex);
    state_->download_limit = TorrentLimit{on, rate};
    const torrent::SessionPtr& session = state_->session;
    if (!session || !torrent::session_has_torrent(*session, key_)) return;
    const std::optional<torrent::TorrentLimits> kept = torrent::torrent_limits(*session, key_);
    const std::uint64_t up = kept ? kept->upload : 0;
    (void)torrent::set_torrent_limits(*session, key_, on, rate, up != 0, up);
}

void TorrentRun::mark_on_new_state(const torrent::SessionPtr& session, torrent::TorrentPhase phase,
                                   bool then_stop) const {
    const auto state = static_cast<std::uint8_t>(phase);
    const bool mark = (state == 1 || state == 2) && raise_to(*highest_state_, state) && mark_origin_;
    if (!runtime_) return;
    if (!mark) {
        if (then_stop) stop_once(session);
        return;
    }
    // The stop takes the torrent, and with it the list of its files, out of the session: it waits for the
    // marks.
    const bool stop = then_stop && !stop_started_->exchange(true);
    runtime_->spawn([](platform::Runtime& runtime, torrent::SessionPtr held, std::string key, fs::path folder,
                       fs::path dest, std::shared_ptr<SessionGate> gate,
                       bool stop_after) -> asio::awaitable<void> {
        co_await runtime.blocking([&] { mark_torrent_files(*held, key, folder, dest); });
        if (stop_after) gate->run([&] { (void)torrent::stop_torrent(*held, key); });
    }(*runtime_, session, key_, folder_, dest_, gate_, stop));
}

bool TorrentRun::ended() const {
    if (stopped_->load() || finished_->load() || gone_->load()) return true;
    std::lock_guard hold(state_->mutex);
    return state_->phase == TorrentStartState::Phase::Failed;
}

std::optional<engine::Snapshot> TorrentRun::live_snapshot() const {
    if (stopped_->load() || finished_->load() || gone_->load()) return std::nullopt;
    torrent::SessionPtr session;
    {
        std::lock_guard hold(state_->mutex);
        session = state_->session;
    }
    const std::optional<torrent::TorrentFigures> figures =
        session ? torrent::copy_torrent_stats(*session, key_) : std::nullopt;
    if (!figures || figures->state != torrent::TorrentPhase::Downloading) return std::nullopt;
    engine::Snapshot s;
    s.state = engine::RunState::Downloading;
    if (figures->total > 0) s.size = figures->total;
    s.bytes_done = figures->done;
    s.speed = static_cast<std::uint64_t>(figures->download_speed);
    return s;
}

std::optional<engine::Snapshot> TorrentRun::run_snapshot() const {
    engine::Snapshot s;
    torrent::SessionPtr session;
    {
        std::lock_guard hold(state_->mutex);
        if (state_->phase == TorrentStartState::Phase::Failed) {
            s.state = engine::RunState::Failed;
            s.error = state_->failure;
            return s;
        }
        session = state_->session;
    }
    std::optional<torrent::TorrentFigures> figures =
        session ? torrent::copy_torrent_stats(*session, key_) : std::nullopt;
    if (stopped_->load()) {
        // A pause takes nothing off the disk: the row keeps the bytes that are there.
        s.state = engine::RunState::Stopped;
        // A check under way has not counted them yet.
        const bool counted = figures && figures->state != torrent::TorrentPhase::Checking;
        s.bytes_done = counted ? figures->done : done_->load();
        const std::uint64_t total = figures ? figures->total : total_->load();
        if (total > 0) s.size = total;
        return s;
    }
    if (!figures) {
        // Not listed yet is a start; gone after it was listed, it was taken out of the session: a torrent
        // that had finished is complete, any other would wait for ever.
        if (!session || !seen_->load()) return s;  // Starting
        if (finished_->load()) {
            s.state = engine::RunState::Complete;
            return s;
        }
        if (held_ && held_()) return std::nullopt;  // no news while an action adds it again
        gone_->store(true);
        s.state = engine::RunState::Failed;
        s.error = engine::RunError::Message{"the torrent is no longer there", {}};
        return s;
    }
    seen_->store(true);
    const bool first_finish = figures->state == torrent::TorrentPhase::Finished && !finished_->exchange(true);
    mark_on_new_state(session, figures->state, first_finish && !keep_sharing_);
    if (figures->total > 0) s.size = figures->total;
    s.bytes_done = figures->done;
    s.speed = static_cast<std::uint64_t>(figures->download_speed);
    switch (figures->state) {
        case torrent::TorrentPhase::Error: {
            s.state = engine::RunState::Failed;
            // A refusal of the program's shows as what it was, in the interface language.
            const std::string words = figures->error.value_or("torrent error");
            s.error = storage_refusal_behind(*state_->storage_refusal, words)
                          .value_or(engine::RunError(engine::RunError::Words{words}));
            break;
        }
        case torrent::TorrentPhase::Finished:
            s.state = engine::RunState::Complete;
            s.bytes_done = figures->total;
            break;
        default:
            s.state = engine::RunState::Downloading;
    }
    done_->store(s.bytes_done);
    total_->store(figures->total);
    return s;
}

void mark_torrent_files(const torrent::TorrentSession& session, std::string_view key, const fs::path& folder,
                        const fs::path& dest) {
    std::optional<torrent::TorrentFileList> list = torrent::torrent_file_list(session, key);
    if (!list) return;
    std::size_t real = 0;
    for (const torrent::TorrentFileEntry& file : list->files) real += file.padding ? 0 : 1;
    for (const torrent::TorrentFileEntry& file : list->files) {
        if (file.padding) continue;
        // The one file of a one-file torrent is wherever the download keeps it.
        fs::path full = real == 1 && !dest.empty() ? dest : folder / claim_path(file.path);
        std::error_code ec;
        if (!fs::is_regular_file(full, ec)) continue;
        engine::mark_of_the_web(full, "about:internet", std::nullopt);
    }
}

}  // namespace kzo::app
