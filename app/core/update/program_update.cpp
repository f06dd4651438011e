/*
 * Carries an accepted update from its list of release files to an installed result. One coroutine
 * does the fetching and checking, a second wraps it, reports failures and hands the verified path
 * to the install step on a blocking thread. Both work on a shared job, whose mutex guards the
 * outcome and the wake callback, while progress, cancel and the installing mark are reached
 * without that lock. The signed list must be accepted before its digest is used, and the digest
 * must be known before the download begins.
 */
#include "app/core/update/program_update.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include "app/core/update/apply_update.hpp"
#include "ipc/data_folder.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/checksums.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/openpgp.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::update";

using tools::InstallError;
using Failure = std::unexpected<UpdateFailure>;

// Words shown and logged as they are.
Failure words(std::string text) {
    return Failure(PlainText{std::move(text)});
}

// The first asset with the name decides: if its address doesn't parse the result is none, even
// when a later asset has the same name. Callers therefore report a bad address as a missing file.
std::optional<std::string> asset_address(const std::vector<ReleaseAsset>& assets, std::string_view name) {
    for (const ReleaseAsset& a : assets)
        if (a.name == name) return net::Url::parse(a.url) ? std::optional(a.url) : std::nullopt;
    return std::nullopt;
}

Failure refused(UpdateRefusalKind kind) {
    return Failure(UpdateRefusal{kind, {}});
}

// tools::InstallKind sorts install errors and is a different type from this namespace's
// InstallKind, hence the full qualification.
Failure missing(std::string_view what) {
    return Failure(FetchStepFailure{InstallError::plain(tools::InstallKind::Missing, std::string(what))});
}

// The callback is copied under the lock and called after it is released, so a callback that locks
// the job's mutex to read the outcome doesn't deadlock. The outcome is stored first, so the woken
// side finds it.
void finish(UpdateJob& job, std::expected<UpdateInstalled, UpdateFailure> outcome) {
    std::function<void()> wake;
    {
        std::lock_guard lock(job.mutex);
        job.outcome = std::move(outcome);
        wake = job.wake;
    }
    if (wake) wake();
}

// Steps up to the verified file in the updates folder; its path, or why not.
asio::awaitable<std::expected<fs::path, UpdateFailure>> fetch_verified(platform::Runtime& runtime,
                                                                       const UpdateFetch& f, UpdateJob& job) {
    if (!f.updates_folder) co_return refused(UpdateRefusalKind::NoDataFolder);
    if (f.kind == InstallKind::FromSource) co_return refused(UpdateRefusalKind::BuiltFromSource);
    // Refused before anything is downloaded: a folder it could not write would leave a half update.
    if (f.kind == InstallKind::TarGz) {
        if (!f.program) co_return refused(UpdateRefusalKind::NoProgramPath);
        if (auto ok = check_folder_writable(f.program->parent_path()); !ok) co_return Failure(ok.error());
    }
    auto list_address = asset_address(f.assets, kChecksumList);
    if (!list_address) co_return missing(kChecksumList);
    auto signature_address = asset_address(f.assets, kChecksumSignature);
    if (!signature_address) co_return missing(kChecksumSignature);
    auto client = tools::helper_client(co_await asio::this_coro::executor, f.options, *list_address);
    if (!client) co_return Failure(FetchStepFailure{client.error()});
    const std::string key = f.maker_key;
    // The key is captured by value, and an empty key refuses every list before the signature is
    // even looked at.
    auto check = [key](std::string_view data, std::string_view signature) {
        return !key.empty() && tools::verify_openpgp(key, data, signature, tools::read_unix_time());
    };
    auto listing = tools::fetch_signed_list(**client, *list_address, *signature_address, check);
    auto list = co_await std::move(listing);
    if (!list) co_return Failure(FetchStepFailure{list.error()});
    std::optional<tools::Digest> digest = tools::find_checksum(*list, f.file_name);
    if (!digest) co_return Failure(FetchStepFailure{tools::missing_checksum(f.file_name)});
    std::error_code ec;
    fs::create_directories(*f.updates_folder, ec);
    if (ec) co_return Failure(disk_refusal(ec));
    auto file_address = asset_address(f.assets, f.file_name);
    if (!file_address) co_return missing(f.file_name);
    // The bytes arrive under a name of their own, so "a.deb" is first "a.deb.download". The rename
    // comes only after the download step has succeeded with the digest, so an interrupted or
    // refused download doesn't appear under the final name.
    const fs::path destination = *f.updates_folder / (f.file_name + ".download");
    const fs::path final_path = *f.updates_folder / f.file_name;
    auto downloading =
        tools::download_release_file(runtime, *digest, *file_address, destination, &job.progress, f.options);
    auto downloaded = co_await std::move(downloading);
    if (!downloaded) co_return Failure(FetchStepFailure{downloaded.error()});
    fs::rename(destination, final_path, ec);
    if (ec) co_return Failure(disk_refusal(ec));
    co_return final_path;
}

}  // namespace

std::optional<fs::path> updates_folder() {
    std::optional<fs::path> data = ipc::data_folder();
    if (!data) return std::nullopt;
    return *data / "updates";
}

asio::awaitable<void> download_program_update(platform::Runtime& runtime, UpdateFetch fetch,
                                              std::shared_ptr<UpdateJob> job) {
    auto fetching = fetch_verified(runtime, fetch, *job);
    auto verified = co_await std::move(fetching);
    if (!verified) {
        log::warn(kLogTarget, "the update wasn't installed: " + update_failure_log_text(verified.error()));
        finish(*job, std::unexpected(verified.error()));
        co_return;
    }
    log::info(kLogTarget, "the update " + verified->filename().string() + " matches its signed checksum");
    // Set before the wake below, so that whoever is woken already sees the install phase.
    job->installing.store(true);
    {
        std::function<void()> wake;
        {
            std::lock_guard lock(job->mutex);
            wake = job->wake;
        }
        if (wake) wake();
    }
    // The inputs hold a raw pointer to the job's cancel mark. It stays valid because this
    // coroutine owns a share of the job and waits for the blocking call to end.
    ApplyInputs in{*verified, fetch.kind, &job->cancel, fetch.program, fetch.updates_folder, fetch.opener};
    auto applying = runtime.blocking([in] { return apply_program_update(in); });
    std::expected<UpdateInstalled, UpdateFailure> outcome = co_await std::move(applying);
    if (!outcome)
        log::warn(kLogTarget,
                  "the update couldn't be installed: " + update_failure_log_text(outcome.error()));
    finish(*job, std::move(outcome));
}

void start_program_update(platform::Runtime& runtime, UpdateFetch fetch, std::shared_ptr<UpdateJob> job) {
    // An exception that escapes the coroutine still becomes an outcome here, so the job isn't left
    // waiting. The handler's own copy of the job keeps it alive until then.
    asio::co_spawn(asio::make_strand(runtime.executor()),
                   download_program_update(runtime, std::move(fetch), job), [job](std::exception_ptr thrown) {
                       if (thrown) finish(*job, words(platform::describe_exception(thrown)));
                   });
}

}  // namespace kzo::app
