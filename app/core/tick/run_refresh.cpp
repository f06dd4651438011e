/*
 * Moves what a run reports into its list record and closes the run when it ends.
 * completion_bookkeeping takes a snapshot of one task, hands it to refresh_from_snapshot, and then
 * collects what only the task still holds before erasing it. The refresh copies figures first,
 * then settles the record by the run's final state. RunMemory carries what must survive between
 * ticks: the speed estimate, the last log number, the end notes and the last failure. The rest are
 * text and address helpers, which also keep address queries out of the program's log.
 */
#include "app/core/tick/run_refresh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "app/core/view/list/download_texts.hpp"
#include "app/core/view/list/server_facts.hpp"
#include "engine/failure/records.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/request/send_request.hpp"
#include "engine/task/download.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Seconds on the program's clock; its origin is the steady clock's own.
double program_seconds(SteadyTime now) {
    return std::chrono::duration<double>(now.time_since_epoch()).count();
}

// In these states bytes no longer arrive, so take_figures clears the speed instead of letting it
// fade.
bool is_after_step(engine::RunState state) {
    return state == engine::RunState::Verifying || state == engine::RunState::Merging ||
           state == engine::RunState::Finishing;
}

bool all_bytes_in(const engine::Snapshot& s) {
    // An unknown or zero size can't show that everything arrived, so both count as not finished.
    if (s.state != engine::RunState::Downloading || !s.size || *s.size == 0 || s.bytes_done < *s.size)
        return false;
    // An empty row list passes as well: with the byte count reached and no connection connecting
    // or receiving, nothing more is expected.
    return std::none_of(s.rows.begin(), s.rows.end(), [](const engine::ConnectionRow& row) {
        return row.state == net::ConnectionState::Connecting || row.state == net::ConnectionState::Receiving;
    });
}

// The two registrable domains of the one file host whose expired links wait for a new address.
constexpr std::array<std::string_view, 2> kAddressWaitDomains = {"rg.to", "rapidgator.net"};

// Picks the failures where the link no longer yields the file: a web page or a different file came
// back, the link expired, or the server answered 401, 403, 404 or 410. Other statuses, such as
// 500, return false.
bool waits_for_new_address(const engine::DownloadFailure& error) {
    if (error.get<engine::fail::GotWebPage>() || error.get<engine::fail::NotTheFile>() ||
        error.get<engine::fail::LinkExpired>())
        return true;
    if (const auto* status = error.get<net::fail::Status>())
        return status->code == 401 || status->code == 403 || status->code == 404 || status->code == 410;
    return false;
}

std::string host_text(std::string_view url) {
    auto parsed = net::Url::parse(url);
    if (!parsed || parsed->host().empty()) return "no host";
    return parsed->host();
}

// Needs an id that is in the list, since the lookup is used unchecked; refresh_from_snapshot tests
// that first. A record already in Error gets no second status change or log line, only its text
// and last failure brought up to date.
void settle_failure(ListState& list, std::uint64_t id, RunMemory& memory, const engine::Snapshot& s) {
    const model::Item& item = *list.find_item(id);
    const engine::DownloadFailure* download = s.error ? s.error->download() : nullptr;
    std::optional<std::string> text;
    if (s.error) text = failed_run_text(item, *s.error);
    bool waits = false;
    if (item.status == model::DownloadStatus::Error) {
        memory.bot_check = false;
    } else {
        // The log gets the reason with address queries cut and only the host of the item's own
        // address, because a query can carry access keys.
        const std::string reason =
            s.error ? cut_address_queries(engine::run_error_log_text(*s.error)) : "no reason given";
        list.set_status(id, model::DownloadStatus::Error, text.value_or(""));
        // Videos and private-window downloads don't wait for a new address, whatever their host.
        // The flag is only raised here; a failure that doesn't qualify leaves an earlier one
        // standing.
        if (!item.video && !item.private_window && download && waits_for_new_address(*download)) {
            auto domain = registrable_domain(item.url);
            waits = domain && std::ranges::find(kAddressWaitDomains, *domain) != kAddressWaitDomains.end();
        }
        log::warn(kRecordLogTarget, "download " + std::to_string(item.id) + " failed (" +
                                        (item.video ? "a video, " : "") + host_text(item.url) +
                                        "): " + reason);
        memory.bot_check = download && download->get<engine::fail::BotCheck>() != nullptr;
    }
    // An error that isn't a download failure empties this, so an older failure isn't mistaken for
    // the latest one.
    memory.last_failure = download ? std::optional(*download) : std::nullopt;
    // The text shown is the run's, even none: a failure without one leaves no older error behind.
    list.edit(id, [&](model::Item& held) {
        if (waits) held.waits_for_address = true;
        held.error = std::move(text);
    });
}

// The figures a snapshot moves to the record while its run goes on; true when the run named the file.
bool take_figures(model::Item& item, RunMemory& memory, const engine::Snapshot& s, const RefreshClock& clock,
                  const std::function<std::optional<model::CategoryKind>(std::string_view)>& category_for) {
    // True while the name is still provisional. The result at the end is true only for the call
    // that turns a provisional name into the run's own, so later ticks with the same path return
    // false.
    const bool named_before = item.name_from_url || item.number_at_start;
    if (s.server) item.server = geo::server_facts_from(*s.server);
    item.downloaded = s.bytes_done;

    // Numbers the quarter seconds, so quarter_downloaded moves at most once in each: 10.30 s and
    // 10.49 s both give 41, and 10.50 s gives 42.
    auto quarter = static_cast<std::int64_t>(std::floor(4 * program_seconds(clock.now)));
    if (!memory.quarter_mark || *memory.quarter_mark != quarter) {
        memory.quarter_mark = quarter;
        memory.quarter_downloaded = item.downloaded;
    }

    if (s.size)
        item.size = s.size;
    else if (s.state == engine::RunState::Complete)
        item.size = s.bytes_done;
    // Unknown leaves the earlier answer in place rather than turning it into a no.
    if (s.resumable != engine::Tri::Unknown) item.resumable = s.resumable == engine::Tri::Yes;

    if (s.path) {
        // Read before the flag is cleared, because the category is chosen anew only when the old
        // name came from the address.
        bool from_url = item.name_from_url;
        item.name_from_url = false;
        item.number_at_start = false;
        if (*s.path != item.dest) {
            // The run was to replace the file at dest but completed under another path, so the old
            // file's path is remembered. This has to happen before dest is overwritten below and
            // before settle_complete drops replace_file.
            if (s.state == engine::RunState::Complete && item.replace_file && *item.replace_file == item.dest)
                memory.kept_old_path = item.dest;
            item.dest = *s.path;
            item.file_name = s.path->filename().string();
            if (from_url && category_for)
                if (auto category = category_for(item.file_name)) item.category = *category;
        }
    }

    // Torrents are exempt from the reset, so their estimate keeps running in the steps after the
    // download too.
    update_speed(memory.speed, item.downloaded, !item.torrent && (is_after_step(s.state) || all_bytes_in(s)),
                 clock.now);

    for (const net::LogLine& line : s.log) {
        // Snapshots can repeat lines already taken. Numbers must rise within a run and start above
        // 0, the value the mark returns to when a run ends.
        if (line.number <= memory.last_log_number) continue;
        memory.last_log_number = line.number;
        model::add_log_entry(item, filetime_unix_seconds(line.time_low, line.time_high), line.text);
    }
    memory.snapshot = s;
    return named_before && !item.name_from_url && !item.number_at_start;
}

// The record of a run that completed.
void settle_complete(model::Item& item, RunMemory& memory, const engine::Snapshot& s,
                     const RefreshClock& clock) {
    item.finished = model::time_text(clock.wall);
    // A known size wins over the counted bytes, so a completed record shows as full even if the
    // two differ.
    if (item.size) item.downloaded = *item.size;
    item.replace_file.reset();
    // Set before the warning text is asked for, as that call is given only the item.
    item.checksum_warning = s.checksum_warning;
    // The log keeps the warning that the list shows beside the file.
    if (std::optional<std::string> warning = checksum_warning_text(item, false))
        model::add_log_entry(
            item, static_cast<std::uint64_t>(std::chrono::system_clock::to_time_t(clock.wall)), *warning);
    memory.last_failure.reset();
    memory.bot_check = false;
}

}  // namespace

std::uint64_t filetime_unix_seconds(std::uint32_t low, std::uint32_t high) {
    // The Unix epoch as a FILETIME, in steps of 100 ns since 1601. A value 25,000,000 steps later
    // gives 2 seconds; earlier values give 0, since the unsigned subtraction would wrap to a huge
    // time.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
    std::uint64_t ft = (static_cast<std::uint64_t>(high) << 32) | low;
    return ft < kUnixEpoch ? 0 : (ft - kUnixEpoch) / 10000000ULL;
}

// Copies the text and shortens each http or https address in it at its first "?" or "#". An
// address ending in "f?k=1#x" then ends in "f?…", and one ending in "f#x" gets the same ending.
// Addresses without either mark are copied whole.
std::string cut_address_queries(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    auto at_address = [&](std::size_t at) {
        return text.substr(at).starts_with("https://") || text.substr(at).starts_with("http://");
    };
    // Commas and full stops don't end an address, so one that directly follows a query is cut away
    // with it.
    auto ends_address = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '"' ||
               c == '\'' || c == ')' || c == '>' || c == ']';
    };
    while (i < text.size()) {
        if (!at_address(i)) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !ends_address(text[end])) ++end;
        std::string_view address = text.substr(i, end - i);
        std::size_t cut = address.find_first_of("?#");
        if (cut == std::string_view::npos) {
            out.append(address);
        } else {
            out.append(address.substr(0, cut));
            out.append("?\u2026");
        }
        i = end;
    }
    return out;
}

// Gives the last two labels of the host, or three under a country ending with a known second
// level: "a.b.co.uk" becomes "b.co.uk", while "a.b.com" becomes "b.com". Nothing comes back for an
// address that doesn't parse or has no host.
std::optional<std::string> registrable_domain(std::string_view url) {
    auto parsed = net::Url::parse(url);
    if (!parsed || parsed->host().empty()) return std::nullopt;
    std::string host = parsed->host();
    asio::error_code ec;
    // An IPv6 host stands in brackets that the address parser doesn't take; they are put back on
    // return.
    std::string bare = host.starts_with('[') && host.ends_with(']') ? host.substr(1, host.size() - 2) : host;
    auto ip = asio::ip::make_address(bare, ec);
    if (!ec) return ip.is_v6() ? "[" + bare + "]" : bare;
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // A host of one label, such as "localhost", is kept as it is.
    std::size_t keep = std::min<std::size_t>(2, labels.size());
    if (labels.size() > 2 && labels.back().size() == 2) {
        static constexpr std::array<std::string_view, 13> kSecondLevel = {
            "co", "com", "net", "org", "gov", "edu", "ac", "or", "ne", "go", "gob", "nic", "mil"};
        if (std::ranges::find(kSecondLevel, labels[labels.size() - 2]) != kSecondLevel.end()) keep = 3;
    }
    std::string out;
    for (std::size_t k = labels.size() - keep; k < labels.size(); ++k) {
        if (!out.empty()) out.push_back('.');
        out += labels[k];
    }
    return out;
}

// Adds paths in order and skips those already held, so the same file may be reported while the run
// goes on and again at its end. Even an empty span turns an unset list into an empty one.
void add_written_files(model::Item& item, std::span<const std::filesystem::path> paths) {
    if (!item.written_files) item.written_files.emplace();
    for (const auto& path : paths)
        if (std::ranges::find(*item.written_files, path) == item.written_files->end())
            item.written_files->push_back(path);
}

// Records archive entries as they are taken, the name in zip->done and its path among the written
// files. Items without zip data are left alone.
void keep_taken_entries(ListState& list, std::uint64_t id, std::span<const TakenEntry> taken) {
    const model::Item* item = list.find_item(id);
    if (!item || !item->zip) return;
    const auto is_new = [](const model::Item& held, const TakenEntry& entry) {
        return std::ranges::find(held.zip->done, entry.name) == held.zip->done.end();
    };
    // Looks before editing, because this is called on every pass and usually a repeat of known
    // entries shouldn't count as a change to the list.
    if (std::ranges::none_of(taken, [&](const TakenEntry& entry) { return is_new(*item, entry); })) return;
    list.edit(id, [&](model::Item& held) {
        for (const TakenEntry& entry : taken) {
            // Tested again inside the edit, so a name that occurs twice in `taken` is added once.
            if (!is_new(held, entry)) continue;
            held.zip->done.push_back(entry.name);
            add_written_files(held, std::span(&entry.path, 1));
        }
    });
}

std::string failed_run_text(const model::Item& item, const engine::RunError& error) {
    std::string text = engine::run_error_text(error);
    if (item.video && item.private_window) text = private_window_hint(std::move(text));
    return text;
}

std::string private_window_hint(std::string text) {
    // A copy is needed because the text is moved away in the same call that searches the words.
    const std::string words = text;
    return private_window_hint(std::move(text), words);
}

// Searches `words` without regard to case but returns `text`, so the two may differ. The hint is
// appended only when a sign-in phrase is found.
std::string private_window_hint(std::string text, std::string_view words) {
    std::string lower(words);
    // The unsigned char matters: tolower is undefined for the negative values that bytes of UTF-8
    // text can have as plain char.
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 10> kSignIn = {
        "sign in",      "log in",         "login",    "private video", "members-only",
        "members only", "authentication", "anti-bot", "not a bot",     "confirm your age"};
    bool asks = std::ranges::any_of(
        kSignIn, [&](std::string_view word) { return lower.find(word) != std::string::npos; });
    if (!asks) return text;
    return text + "\n\n" +
           std::string(i18n::translate(
               "Private-window downloads do not use Cookies for video sites from Options. Open "
               "the page in a private window, sign in there, and use its Download video button "
               "again."));
}

// Keeps a moving average of the speed and a slower copy for display. A reset zeroes both and
// returns; the first sample only sets the starting point.
void update_speed(SpeedEstimate& sp, std::uint64_t downloaded, bool reset, SteadyTime now) {
    if (reset || !sp.sample_time) {
        sp.sample_time = now;
        sp.sample_bytes = downloaded;
        sp.last_progress = now;
        if (reset) {
            sp.rate = 0;
            sp.weight = 0;
            sp.shown_rate = 0;
            sp.shown_bytes = downloaded;
            return;
        }
    } else if (downloaded < sp.sample_bytes) {
        // The count went back, so measuring restarts from the lower value. The rate is kept, and
        // no negative speed enters the average.
        sp.sample_time = now;
        sp.sample_bytes = downloaded;
    } else if (downloaded == sp.sample_bytes && sp.weight == 0) {
        // Until the first bytes arrive the sample time slides along, so the wait before them
        // doesn't drag the first speed down.
        sp.sample_time = now;
        sp.last_progress = now;
    } else {
        double dt = std::chrono::duration<double>(now - *sp.sample_time).count();
        if (dt > 0) {
            // Older samples fade with a time constant of 3 seconds, whatever the gap between
            // ticks. Weight grows by the same factor from 0, and dividing by it corrects the slow
            // start: 3,000,000 bytes in the first 3 s give a rate near 632,000 and a weight near
            // 0.632, shown as 1,000,000 per second.
            double a = std::exp(-dt / 3.0);
            double instant = static_cast<double>(downloaded - sp.sample_bytes) / dt;
            sp.rate += (instant - sp.rate) * (1 - a);
            sp.weight += (1 - sp.weight) * (1 - a);
            bool grew = downloaded > sp.sample_bytes;
            sp.sample_time = now;
            sp.sample_bytes = downloaded;
            if (grew)
                sp.last_progress = now;
            else if (now - sp.last_progress >= std::chrono::seconds(5))
                sp.rate = 0;
        }
    }
    // The shown figures change at most once per half second, so they stay readable: 10.4 s gives
    // mark 20 and 10.5 s gives 21.
    auto mark = static_cast<std::int64_t>(std::floor(2 * program_seconds(now)));
    if (!sp.half_mark || *sp.half_mark != mark) {
        sp.half_mark = mark;
        sp.shown_rate = sp.weight > 0 ? sp.rate / sp.weight : 0;
        sp.shown_bytes = sp.sample_bytes;
    }
}

// Returns true when the run has ended, and then the caller may drop its task. Stopping already
// counts as ended. Figures are taken before the state is settled, so the final path, size and log
// lines are in the record by then.
bool refresh_from_snapshot(
    ListState& list, std::uint64_t id, RunMemory& memory, const engine::Snapshot& s,
    const RefreshClock& clock,
    const std::function<std::optional<model::CategoryKind>(std::string_view)>& category_for) {
    // A run's figures are saved with the list's next change; only a name the run gave is one.
    if (!list.find_item(id)) return false;
    list.edit_if(id, [&](model::Item& item) { return take_figures(item, memory, s, clock, category_for); });

    switch (s.state) {
        case engine::RunState::Stopping:
        case engine::RunState::Stopped:
            list.set_status(id, model::DownloadStatus::Stopped, "the run stopped");
            break;
        case engine::RunState::Complete:
            list.set_status(id, model::DownloadStatus::Complete, "the run completed");
            break;
        case engine::RunState::Failed:
            settle_failure(list, id, memory, s);
            break;
        default:
            return false;
    }
    list.edit(id, [&](model::Item& item) {
        if (s.state == engine::RunState::Complete) settle_complete(item, memory, s, clock);
        // Written after the completion record, so the notes follow a checksum warning in the
        // item's log.
        for (const std::string& note : memory.notes)
            model::add_log_entry(
                item, static_cast<std::uint64_t>(std::chrono::system_clock::to_time_t(clock.wall)), note);
    });
    // Without a mark the next run's first snapshot sets quarter_downloaded at once, even within
    // the same quarter second.
    memory.quarter_mark.reset();
    // The next run numbers its log lines and counts its speed afresh.
    memory.last_log_number = 0;
    memory.speed = {};
    return true;
}

// Plain downloads are asked directly, other kinds through the views port. No task, or one holding
// neither, gives no snapshot.
std::optional<engine::Snapshot> run_snapshot(const JobState& jobs, const CorePorts& ports, std::uint64_t id) {
    auto it = jobs.tasks.find(id);
    if (it == jobs.tasks.end()) return std::nullopt;
    if (it->second.download) return engine::download_snapshot(*it->second.download);
    if (!it->second.other) return std::nullopt;
    return ports.views->other_run_snapshot(id);
}

void note_written_save_paths(const ListState& list, JobState& jobs) {
    // By the running tasks, not the list: this runs every tick, and a long list has few runs.
    std::set<std::filesystem::path> written;
    for (const auto& task : jobs.tasks)
        if (const model::Item* item = list.find_item(task.first); item != nullptr && !item->dest.empty())
            written.insert(item->dest);
    // Passed on even when empty, so the side files also learn that no run is writing.
    jobs.side_files.set_written(written);
}

// Takes one download through a tick and returns true in the tick its run ends. The task is erased
// then, so a repeated call finds no snapshot and returns false until a new run starts.
bool completion_bookkeeping(const platform::Clock& clock, JobState& jobs, const CorePorts& ports,
                            TickState& tick, ListState& list, std::uint64_t id) {
    const model::Item* item = list.find_item(id);
    if (!item) return false;
    auto snapshot = run_snapshot(jobs, ports, id);
    if (!snapshot) return false;
    RefreshClock now{clock.steady_now(), clock.system_now()};
    RunMemory& memory = tick.runs[id];
    // The notes of a run's end go to the item's log as it ends, and stay for its completion window.
    if (snapshot->state == engine::RunState::Complete) {
        const auto& other = jobs.tasks[id].other;
        // Fetched before the refresh below, which copies the notes into the item's log. A failed
        // or stopped run clears them, or notes from an earlier completion would be logged again.
        memory.notes = other ? other->end_notes(item->url) : std::vector<std::string>{};
    } else if (snapshot->state == engine::RunState::Failed || snapshot->state == engine::RunState::Stopped ||
               snapshot->state == engine::RunState::Stopping) {
        memory.notes.clear();
    }
    SystemPort& system = *ports.system;
    bool ended = refresh_from_snapshot(list, id, memory, *snapshot, now, [&system](std::string_view name) {
        return system.category_for_file_name(name);
    });
    // Recorded as they land, not only at the end: a core that is killed mid-run keeps them too.
    if (const auto& other = jobs.tasks[id].other) keep_taken_entries(list, id, other->taken_entries());
    if (ended) {
        // The resume state and the written files live in the task, so both must be taken before
        // the erase. The resume state is kept only for completed downloads, the written files for
        // any ending.
        if (const auto& download = jobs.tasks[id].download;
            download && snapshot->state == engine::RunState::Complete)
            if (auto state = engine::finished_resume_state(*download))
                jobs.finished_states[id] = std::move(*state);
        if (const auto& other = jobs.tasks[id].other) {
            const std::vector<std::filesystem::path> written = other->written_files();
            if (!written.empty()) list.edit(id, [&](model::Item& held) { add_written_files(held, written); });
        }
        jobs.tasks.erase(id);
    }
    return ended;
}

}  // namespace kzo::app
