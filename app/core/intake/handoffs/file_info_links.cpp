/*
 * A link goes from a request to a window record, and from the window's decision to a download in
 * the list. Links beyond the window limit wait in the intake and move up whenever a window is
 * dropped. A probe asks the server on the runtime and leaves its answer in a slot shared with the
 * window, guarded by the slot's mutex. A download started while its window still asks is moved or
 * removed in two steps: it is stopped and noted in `file_info_retargets`, and
 * carry_out_file_info_retargets, which has to be called again and again, acts once its task has
 * ended.
 */
#include "app/core/intake/handoffs/file_info_links.hpp"
#include "app/core/commands/services_request.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include <algorithm>
#include <set>
#include <utility>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/deletion.hpp"
#include "app/core/commands/destination_claims.hpp"
#include "app/core/commands/download_request.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/tick/cert_answers.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/links/file_info_rules.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "app/core/view/list/address_login.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/resolve/inspect.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

// A link's address as its window shows and lists it, and the login written in it apart.
AddressLogin address_of(const ipc::IpcRequest& request) {
    return split_address_login(request.url.value_or(""));
}

// The name a request carried, made safe; none when nothing of it is left.
std::optional<std::string> usable_name(const ipc::IpcRequest& request) {
    if (!request.name) return std::nullopt;
    std::string safe = engine::safe_name_keeping_extension_or_empty(*request.name);
    if (safe.empty()) return std::nullopt;
    return safe;
}

// The link's address and login, or the final address the window works with instead; a login typed for the
// link's host is never sent to another one.
AddressLogin window_address_of(const ipc::IpcRequest& request) {
    AddressLogin split = address_of(request);
    const std::string address = file_info_address(split.url, request);
    // An unchanged address returns before any parsing, so its login stays even when the text is no
    // valid address.
    if (address == split.url) return split;
    const std::optional<net::Url> from = net::Url::parse(split.url), to = net::Url::parse(address);
    // Host and port must both match for the login to stay. A final address on the same host with
    // another port loses it, and so does one where either side does not parse.
    const bool same_host = from && to && from->host() == to->host() && from->port() == to->port();
    return {address, same_host ? std::move(split.login) : std::nullopt};
}

// The smallest number no open window has: with 1 and 3 open it gives 2, with none open 1. A number
// is therefore used again once its window has closed.
std::uint32_t free_number(const std::vector<WaitingLink>& open) {
    std::set<std::uint32_t> taken;
    for (const WaitingLink& w : open) taken.insert(w.number);
    std::uint32_t n = 1;
    while (taken.contains(n)) ++n;
    return n;
}

// The pointer leads into the vector of windows, so it holds only until a window is added or
// dropped. Null means that the window has closed meanwhile, which callers have to expect.
WaitingLink* window_of(IntakeState& intake, std::uint32_t number) {
    for (WaitingLink& w : intake.file_info_windows)
        if (w.number == number) return &w;
    return nullptr;
}

// A number without a window changes nothing. Pointers taken from window_of before this call must
// not be used after it.
void drop_window(IntakeState& intake, std::uint32_t number) {
    std::erase_if(intake.file_info_windows, [&](const WaitingLink& w) { return w.number == number; });
}

// The source is matched by its exact text, and whatever matches none of the three counts as the
// command line. A source text reworded elsewhere would end there without notice, so both sides
// have to change together.
SourceLabel label_of(std::string_view source) {
    if (source == "from a paired device") return SourceLabel::PairedDevice;
    if (source == "from the browser") return SourceLabel::Browser;
    if (source == kAddUrlSource) return SourceLabel::AddUrl;
    return SourceLabel::CommandLine;
}

// The question a refused certificate raises when the user may let it through; none for another failure.
std::optional<CertQuestion> refused_question(const engine::DownloadFailure& error) {
    const auto* cert = error.get<net::fail::Certificate>();
    // Three things have to hold for a question: the failure is a certificate's, the refusal
    // brought the certificate's details, and the problem is one that may be allowed.
    if (cert == nullptr || !cert->refusal.info || !net::can_be_allowed(cert->refusal.problem))
        return std::nullopt;
    CertQuestion question;
    question.info = *cert->refusal.info;
    question.problem = cert->refusal.problem;
    return question;
}

// Request and address are taken by value because the coroutine runs on after spawn_file_probe has
// returned. The slot is shared, so a window closed meanwhile leaves it valid for the answer.
asio::awaitable<void> probe_task(engine::EngineRequest request, net::Url url,
                                 std::shared_ptr<FileProbeSlot> slot, Repaint repaint) {
    auto answer = co_await engine::inspect_download(std::move(request), std::move(url));
    {
        // The lock is taken only after the wait for the server, so the window can read the slot
        // while the probe is still under way.
        std::lock_guard lock(slot->mutex);
        if (answer) {
            slot->outcome = std::move(*answer);
        } else {
            slot->refused = refused_question(answer.error());
            // Set for a certificate failure of either kind, while `refused` stays empty when the
            // user may not let it through. The two together tell "can be asked about" from
            // "refused for good".
            slot->certificate_refused = answer.error().get<net::fail::Certificate>() != nullptr;
            slot->outcome = std::unexpected(JobFailure(answer.error()));
        }
    }
    // The repaint is asked for after the lock is released, so a window that looks at once does not
    // have to wait for the slot.
    if (repaint) repaint();
}

// The folder of the Save As path first in the folder history, at most 20 kept.
void keep_folder_in_history(const SettingsDoor& settings, const fs::path& save_as) {
    const std::string folder = save_as.parent_path().string();
    change_settings(settings, [&](model::Settings& s) { add_to_history(s.folder_history, folder); });
}

}  // namespace

// Turns an answer given in a window into the form a connection takes. The result is empty when
// allowance_for makes no entry of the certificate, and callers then leave that allowance out.
std::optional<net::AllowedCert> connection_allowance(const CertAllowance& allowed) {
    const std::optional<model::AllowedCert> entry = allowance_for(allowed.info, allowed.problem);
    if (!entry) return std::nullopt;
    return net::AllowedCert{entry->host, entry->port, entry->sha256, allowed.problem};
}

// The final address is used only when the request also brings a usable name and that address
// parses with a supported scheme. In every other case the given address comes back unchanged.
std::string file_info_address(std::string_view address, const ipc::IpcRequest& request) {
    if (!usable_name(request) || !request.final_url) return std::string(address);
    // The final address is put into a request of its own so that it passes the same split as a
    // link, and a login written in it does not end up in the returned text.
    ipc::IpcRequest final_only;
    final_only.url = request.final_url;
    const std::optional<net::Url> url = net::Url::parse(platform::trim_unicode_space(*request.final_url));
    if (!url || !engine::is_supported_scheme(url->scheme())) return std::string(address);
    return address_of(final_only).url;
}

// Looks for the address among the open windows first, then among the waiting links, and only then
// decides between a window and the queue. The address compared is the one the window works with,
// so two different links that lead to the same final address count as one.
void open_file_info(IntakeState& intake, const std::shared_ptr<AppFace>& face, ipc::IpcRequest request) {
    AddressLogin split = window_address_of(request);
    const std::string& address = split.url;
    for (WaitingLink& open : intake.file_info_windows)
        if (open.url == address) {
            log::info(kLogTarget, "Download File Info: the same address again: its window to the front");
            // A counter and not a flag: each further hand-off of the address changes the value,
            // even when the last ask has not been handled yet.
            ++open.front_asks;
            if (face) face->request_repaint();
            return;
        }
    for (const WaitingLink& waiting : intake.waiting_handoffs)
        if (waiting.url == address) {
            log::info(kLogTarget, "Download File Info: the same address again: it waits once");
            return;
        }
    // A link also waits when a window would be free but others are waiting already, otherwise it
    // would overtake them.
    if (!intake.waiting_handoffs.empty() || intake.file_info_windows.size() >= kFileInfoWindowLimit) {
        WaitingLink link;
        link.url = address;
        // The login is kept beside the request, because the next line replaces the request's
        // address with one that no longer contains it.
        link.login = std::move(split.login);
        request.url = link.url;
        // The name is stored here as it came. open_window builds a new record from the request and
        // makes the name safe there.
        link.file_name = request.name;
        link.referer = request.referer;
        link.page = request.page_url;
        link.source = request_source(request);
        link.request = std::move(request);
        intake.waiting_handoffs.push_back(std::move(link));
        return;
    }
    open_file_info_window(intake, face, std::move(request));
}

namespace {

// The window's record; a link that waited brings the login split off its address when it came.
void open_window(IntakeState& intake, const std::shared_ptr<AppFace>& face, ipc::IpcRequest request,
                 std::optional<Login> waited_login) {
    WaitingLink link;
    AddressLogin split = window_address_of(request);
    link.url = std::move(split.url);
    // The address of a link that waited has lost its login already, so splitting it again finds
    // none and the login kept aside has to come first.
    link.login = waited_login ? std::move(waited_login) : std::move(split.login);
    request.url = link.url;
    // A name from outside is made safe; one with nothing left is no name, and the address names the file.
    link.file_name = usable_name(request);
    link.referer = request.referer;
    link.page = request.page_url;
    link.source = request_source(request);
    // The number is chosen before the record joins the list, so the record's own default number
    // cannot count as taken.
    link.number = free_number(intake.file_info_windows);
    if (link.number != 1)
        log::info(kLogTarget,
                  "Download File Info: window " + std::to_string(link.number) + " opened beside the others");
    // Moved last, since the lines above still read name, referer, page and source from the
    // request.
    link.request = std::move(request);
    intake.file_info_windows.push_back(std::move(link));
    if (face) face->request_repaint();
}

}  // namespace

// Neither the window limit nor an equal address is checked here; open_file_info does both before
// it calls this.
void open_file_info_window(IntakeState& intake, const std::shared_ptr<AppFace>& face,
                           ipc::IpcRequest request) {
    open_window(intake, face, std::move(request), std::nullopt);
}

// Fills each free place in arrival order: with two places free and three links waiting, two
// windows open and one link goes on waiting. It has to run after each dropped window, or the
// waiting links would stay where they are.
void move_file_info_queue_on(IntakeState& intake, const std::shared_ptr<AppFace>& face) {
    while (intake.file_info_windows.size() < kFileInfoWindowLimit && !intake.waiting_handoffs.empty()) {
        // The link leaves the queue before its window opens, so it is never in both lists at once.
        WaitingLink next = std::move(intake.waiting_handoffs.front());
        intake.waiting_handoffs.pop_front();
        ipc::IpcRequest request = std::move(next.request);
        if (!request.url) request.url = next.url;
        open_window(intake, face, std::move(request), std::move(next.login));
    }
}

// No label when the address does not parse, when the setting is off, or when no account takes the
// link.
std::optional<std::string> debrid_label_for_link(const model::Settings& settings, DebridPort& debrid,
                                                 std::string_view address) {
    const std::optional<net::Url> url = net::Url::parse(address);
    if (!url || !settings.debrid_on) return std::nullopt;
    const std::optional<DebridAccountFound> found = debrid.debrid_account_for(settings, *url);
    if (!found) return std::nullopt;
    const auto account = std::ranges::find(settings.debrid_accounts, found->id, &model::DebridAccount::id);
    // An account that is no longer in the settings, or that has no user name, is shown by its
    // service alone.
    if (account == settings.debrid_accounts.end() || account->user.empty()) return found->service;
    // The user name is set apart as left-to-right text, so that it does not upset the order of the
    // brackets and words around it in a right-to-left language.
    return found->service + " (" + i18n::isolate_text(U'\u2066', account->user) + ")";
}

// Returns at once, and never with a null slot. The outcome comes later from the runtime, so
// readers have to hold the slot's mutex and accept that it may still be empty.
std::shared_ptr<FileProbeSlot> spawn_file_probe(const Reach& reach, const SettingsDoor& settings,
                                                const platform::Clock& clock, DebridPort& debrid,
                                                const std::shared_ptr<AppFace>& face,
                                                const std::string& address, const ipc::IpcRequest& request,
                                                bool no_debrid, const std::vector<CertAllowance>& allowed,
                                                const std::optional<Login>& login) {
    auto slot = std::make_shared<FileProbeSlot>();
    const std::optional<net::Url> url = net::Url::parse(address);
    if (!url || !reach.runtime) {
        std::lock_guard lock(slot->mutex);
        // This failure is in the slot before the call returns, so a window reads it the same way
        // as a failure of the server and needs no repaint to learn of it.
        slot->outcome = std::unexpected(JobFailure(NotAnAddress{address}));
        return slot;
    }
    RequestContext context =
        services_request_context(settings.now(), reach.network, reach.limiter, &debrid, &clock);
    DownloadRequest built = build_download_request(context, *url, login, no_debrid, request);
    // The allowances go into the options of this one probe, so a window that lets a certificate
    // through has to probe again with it in the list.
    for (const CertAllowance& a : allowed)
        if (std::optional<net::AllowedCert> entry = connection_allowance(a))
            built.options.connection.allowed_certs.push_back(std::move(*entry));
    engine::EngineRequest probe{std::move(built.options), std::move(built.headers), reach.runtime.get()};
    asio::co_spawn(
        asio::make_strand(reach.runtime->executor()),
        probe_task(std::move(probe), *url, slot, face_repaint(face)), [slot](std::exception_ptr thrown) {
            // An exception that escapes the probe is written down as a failure; without this the
            // slot would stay empty and the window would wait for good. The handler holds the slot
            // itself, so it is still there even when the window has closed.
            if (!thrown) return;
            std::lock_guard lock(slot->mutex);
            slot->outcome = std::unexpected(JobFailure(PlainText{platform::describe_exception(thrown)}));
        });
    return slot;
}

namespace {

// The download a decision describes, added and not started: its Save As path re-decided against what the
// list claims (another window may have picked the same name).
std::uint64_t add_decided(const Store& store, const SettingsDoor& settings, const WaitingLink& window,
                          const FileInfoDecision& decision, const net::Url& url) {
    // No download is left out of the claims, because the new one is not in the list yet;
    // settle_started passes the id of the one it moves.
    const std::vector<fs::path> claims = destination_claims(store.list.items(), std::nullopt, {});
    const fs::path dest = free_destination(decision.save_as, claims);
    ipc::IpcRequest request = window.request;
    request.url = url.serialize();
    // The login typed with the address goes with it, held by the running program only.
    std::optional<Login> login = decision.address == window.url ? window.login : std::nullopt;
    NewDownload download{url.serialize(), dest,  decision.category, decision.description,
                         request.size,    login, request,           label_of(window.source)};
    // Only a successful answer counts. A probe that failed or is still running leaves this false,
    // and the name can then still come from the server.
    bool answered = false;
    if (decision.probe) {
        std::lock_guard lock(decision.probe->mutex);
        answered = decision.probe->outcome && decision.probe->outcome->has_value();
    }
    const std::uint64_t id = add_to_list(store, settings, std::move(download), [&](model::Item& item) {
        item.direct = decision.direct;
        // Nobody settled the name: the server's, when the download meets it, names the file and its category.
        // A name the link came with is settled while the window still works with the link's address.
        const bool named = window.file_name && decision.address == window.url;
        // True only when none of the three settled the name. A link without a name, an untouched
        // Save As and a probe still running give true; a name typed by the user gives false
        // whatever the probe says.
        item.name_from_url = !decision.name_chosen && !answered && !named;
        // The name was settled for the window; a file that came since is not overwritten.
        item.number_at_start = true;
        // Overwriting the file the user chose to replace.
        if (decision.replace_target) item.replace_file = dest;
    });
    // Every certificate let through goes with the download itself: the settings keep the always ones only
    // once the window answers, after a start at once may have begun.
    for (const CertAllowance& a : decision.certificates)
        if (std::optional<net::AllowedCert> entry = connection_allowance(a))
            store.commands.starting.cert_allowed_once[id].push_back(std::move(*entry));
    // The slot is locked anew, so an answer that arrived while the download was being added is
    // still handed over. This has to happen before the caller starts the download, which finds the
    // answer under its id. A download that is only queued does not get it.
    if (decision.probe) {
        std::lock_guard lock(decision.probe->mutex);
        if (decision.probe->outcome && decision.probe->outcome->has_value() && decision.start_now)
            store.commands.starting.first_answers[id] = std::move(**decision.probe->outcome);
        // After the move the slot would still hold an emptied answer; the reset leaves it with
        // none.
        decision.probe->outcome.reset();
    }
    return id;
}

// The download of the files picked inside the ZIP: into the folder beside Save As named after the archive,
// only those entries taken out.
std::uint64_t add_zip_pick(const Store& store, const SettingsDoor& settings, const WaitingLink& window,
                           const FileInfoDecision& decision, const net::Url& url) {
    ipc::IpcRequest request = window.request;
    request.url = url.serialize();
    std::optional<Login> login = decision.address == window.url ? window.login : std::nullopt;
    NewDownload download{url.serialize(),   zip_pick_folder_of(decision.save_as),
                         decision.category, decision.description,
                         request.size,      login,
                         request,           label_of(window.source)};
    const std::uint64_t id = add_to_list(store, settings, std::move(download), [&](model::Item& item) {
        item.direct = decision.direct;
        // `decision.zip` must be set here; add_file_info_download calls this function only in that
        // case.
        item.zip = zip_pick_record(*decision.zip);
        add_log_line(item, zip_pick_log_line(decision.zip->names.size()), *store.clock);
    });
    for (const CertAllowance& a : decision.certificates)
        if (std::optional<net::AllowedCert> entry = connection_allowance(a))
            store.commands.starting.cert_allowed_once[id].push_back(std::move(*entry));
    return id;
}

// The answer for a download the window started at once: kept where it is (Start Download shows its
// "Download complete" window once it finished, as its completion waited for this answer, starts it again
// when its run ended, else shows its progress; Download Later stops and queues it), or moved to the new
// Save As once its run has ended.
void settle_started(IntakeState& intake, const Starter& st, const std::shared_ptr<AppFace>& face,
                    CompletionState& completion, const TickState& tick, std::uint64_t id,
                    const FileInfoDecision& decision) {
    const model::Item* item = st.store.list.find_item(id);
    if (item == nullptr) return;
    // Category and description are taken over whether the download stays or moves, as neither
    // needs its run to end.
    st.store.list.edit(item->id, [&](model::Item& held) {
        held.category = decision.category;
        held.description = decision.description;
    });
    // The place counts as unchanged in two cases: Save As equals where the download really goes,
    // or equals what Save As said when it started. The second matters when the start had to pick
    // another name: asked for a.pdf and stored under a numbered name, an untouched a.pdf must not
    // set off a move.
    const bool same = !paths_differ(item->dest.string(), decision.save_as.string()) ||
                      (decision.started_save_as &&
                       !paths_differ(decision.started_save_as->string(), decision.save_as.string()));
    if (same) {
        if (!decision.start_now) {
            stop_download(st.store, id);
            queue_new_downloads(st.store, {id}, st.settings.now().queue_panel_later);
        } else if (item->status == model::DownloadStatus::Complete) {
            if (st.settings.now().show_complete) open_complete_window(st.store, face, completion, tick, id);
        } else if (!st.store.jobs.has_task(id)) {
            // Not complete and without a task means that the run ended early, for example by a
            // failure.
            start_download(st, id, true);
        } else if (st.settings.now().show_progress) {
            open_progress_window(st.store.commands, st.settings.now(), id);
        }
        return;
    }
    stop_download(st.store, id);
    // The download's own claim is left out, so the place it holds now does not count as taken by
    // another.
    const fs::path dest =
        free_destination(decision.save_as, destination_claims(st.store.list.items(), id, {}));
    // Overwriting holds only for the very file the user chose. When another download claims that
    // place and free_destination gives a different name, nothing is replaced.
    const bool replace =
        decision.replace_target && !paths_differ(decision.replace_target->string(), dest.string());
    intake.file_info_retargets.push_back({id, dest, decision.start_now, replace});
}

// The folder history, the certificates allowed for their sites and, when ticked, the category's folder.
void remember_places(const SettingsDoor& settings, const std::filesystem::path& default_download_folder,
                     const FileInfoDecision& decision) {
    keep_folder_in_history(settings, decision.save_as);
    for (const CertAllowance& a : decision.certificates) {
        // An allowance for this time only is not written to the settings.
        if (!a.always) continue;
        bool stored = false;
        change_settings(settings, [&](model::Settings& s) {
            stored = allow_certificate(s.allowed_certs, a.info, a.problem);
        });
        // `stored` is filled inside the callback, so it is read only after change_settings has
        // returned, and an entry that was not stored logs nothing.
        if (stored)
            log::info("kzo_app::cert", "certificate of " + a.info.host + ":" + std::to_string(a.info.port) +
                                           " allowed for the site");
    }
    if (auto remembered = remembered_category_folder(decision.remember_folder, settings.now().one_folder,
                                                     decision.category, decision.save_as)) {
        model::Settings next = settings.now();
        // Compared with the folder the category has now, so a category that follows General's folder is not
        // pinned to where it is.
        const fs::path current = category_folder(next, remembered->category, default_download_folder);
        // The change is made on a copy, which replaces the settings only when a folder was really
        // recorded.
        if (remember_category_folder(next, remembered->category, remembered->folder, current))
            settings.swap(std::move(next));
    }
}

// The download stays in the list until the retarget without a destination is carried out, because
// its run may not have ended yet. An id no longer listed is ignored.
void stop_and_remove(IntakeState& intake, const Store& store, std::uint64_t id) {
    if (!store.list.find_item(id)) return;
    stop_download(store, id);
    intake.file_info_retargets.push_back({id, std::nullopt, false});
}

}  // namespace

// An empty result means that nothing was changed: the window had closed, the address does not
// parse, or Save As has no file name. In the last two cases the window stays open. Otherwise the
// decision becomes a ZIP pick, an answer for the download already started, or a new download.
std::optional<std::uint64_t> add_file_info_download(const LinkParts& links, FileInfoDecision decision) {
    IntakeState& intake = links.intake;
    const Starter st = links.starter();
    WaitingLink* window = window_of(intake, decision.number);
    if (window == nullptr) return std::nullopt;
    const std::optional<net::Url> url = net::Url::parse(decision.address);
    if (!url || decision.save_as.filename().empty()) return std::nullopt;
    // Copied, because the log line below needs it after drop_window has destroyed the record.
    const std::string source = window->source;
    std::uint64_t id = 0;
    if (decision.zip) {
        // The download of the whole archive that was started at once gives way to the pick. Its id
        // is cleared from the window first, so it cannot be removed a second time.
        if (window->item_id)
            stop_and_remove(intake, links.store, *std::exchange(window->item_id, std::nullopt));
        id = add_zip_pick(links.store, links.settings, *window, decision, *url);
        if (decision.start_now)
            start_download(st, id, true);
        else
            queue_new_downloads(links.store, {id}, links.settings.now().queue_panel_later);
    } else if (window->item_id && links.store.list.find_item(*window->item_id)) {
        id = *window->item_id;
        settle_started(intake, st, links.tell.face, links.completion, links.tick, id, decision);
    } else {
        // Also reached when the download started at once has left the list meanwhile; the link is
        // then added afresh.
        id = add_decided(links.store, links.settings, *window, decision, *url);
        if (decision.start_now)
            start_download(st, id, true);
        else
            queue_new_downloads(links.store, {id}, links.settings.now().queue_panel_later);
    }
    remember_places(links.settings, links.folders.default_download_folder, decision);
    drop_window(intake, decision.number);
    log::info(kLogTarget, "Download File Info: added " + std::to_string(id) + " (" + source + ")");
    // Runs after the window was dropped, as only then is a place free for the next waiting link.
    move_file_info_queue_on(intake, links.tell.face);
    return id;
}

// Starts at most one download for a window: while `item_id` is set, a further call returns
// nothing.
std::optional<std::uint64_t> start_file_info_at_once(IntakeState& intake, const Starter& st,
                                                     const FileInfoDecision& decision) {
    WaitingLink* window = window_of(intake, decision.number);
    if (window == nullptr || window->item_id) return std::nullopt;
    const std::optional<net::Url> url = net::Url::parse(decision.address);
    if (!url || decision.save_as.filename().empty()) return std::nullopt;
    // The copy says "start now" so that add_decided keeps the probe's answer for the download. It
    // shares the probe's slot with the original, so the answer is gone from there too.
    FileInfoDecision now = decision;
    now.start_now = true;
    const std::uint64_t id = add_decided(st.store, st.settings, *window, now, *url);
    window->item_id = id;
    start_download(st, id, false);
    return id;
}

// The window stays open. With `item_id` cleared, start_file_info_at_once can start a download for
// it again.
void drop_file_info_download(IntakeState& intake, const Store& store, std::uint32_t number) {
    WaitingLink* window = window_of(intake, number);
    if (window == nullptr || !window->item_id) return;
    stop_and_remove(intake, store, *std::exchange(window->item_id, std::nullopt));
}

void close_file_info(IntakeState& intake, const Store& store, const std::shared_ptr<AppFace>& face,
                     std::uint32_t number, bool waiting_too) {
    if (WaitingLink* window = window_of(intake, number); window && window->item_id)
        stop_and_remove(intake, store, *window->item_id);
    drop_window(intake, number);
    // Cleared before the queue moves on; the other way round, a waiting link would still open in
    // the place just freed.
    if (waiting_too) intake.waiting_handoffs.clear();
    move_file_info_queue_on(intake, face);
}

void carry_out_file_info_retargets(IntakeState& intake, const Starter& st, const Tell& tell) {
    if (intake.file_info_retargets.empty()) return;
    // The pending entries are taken out first, so those pushed back below go into a fresh list and
    // not into the one being walked.
    std::vector<FileInfoRetarget> pending = std::exchange(intake.file_info_retargets, {});
    for (FileInfoRetarget& r : pending) {
        const model::Item* item = st.store.list.find_item(r.id);
        if (item == nullptr) continue;
        // While the task exists it may still write to the old file, so the entry waits for a later
        // call.
        if (st.store.jobs.has_task(r.id)) {
            intake.file_info_retargets.push_back(std::move(r));
            continue;
        }
        if (!r.dest) {
            // A download that finished while its window still asked leaves the list as any cancelled one
            // does, but its file is whole and may be what the user came for: it stays on the disk.
            const bool finished = item->status == model::DownloadStatus::Complete;
            if (finished)
                log::info(kLogTarget, "file info: download " + std::to_string(r.id) +
                                          " finished before its window was cancelled: off the list, its "
                                          "file kept");
            // The last argument decides about the data: an unfinished download loses its partial
            // files, a finished one keeps its file.
            remove_list_downloads(st.store, st.settings.now(), st.ports, tell, {r.id}, !finished);
            continue;
        }
        // Built before the edit below, while the item still names its old place; afterwards the
        // entry would point at the new file.
        DeleteEntry entry = new_delete_entry(*st.store.jobs.paths, *item);
        // Files that other downloads in the list also use are kept; the moved download itself does
        // not count among them.
        entry.keep = kept_for_others(entry, st.store.list.items(), r.id);
        std::vector<DeleteEntry> entries;
        entries.push_back(std::move(entry));
        request_file_delete(st.store, st.ports.system, tell, std::move(entries));
        // The old data is being deleted, so the count of loaded bytes goes back to zero along with
        // the new place. `replace_file` is set only when the user chose to overwrite.
        st.store.list.edit(r.id, [&](model::Item& renamed) {
            renamed.file_name = r.dest->filename().string();
            renamed.dest = *r.dest;
            renamed.downloaded = 0;
            renamed.number_at_start = true;
            renamed.replace_file = r.replace ? r.dest : std::nullopt;
        });
        st.store.list.set_status(r.id, model::DownloadStatus::Stopped, "a new file name");
        // The start comes last, so the new run sees the new place and the reset count.
        if (r.start) start_download(st, r.id, true);
    }
}

}  // namespace kzo::app
