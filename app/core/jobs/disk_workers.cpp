#include "app/core/jobs/disk_workers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "engine/naming/suffixes.hpp"
#include "engine/part/free_space.hpp"
#include "engine/part/resume_state.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/log.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kzo_app::jobs";
constexpr std::string_view kShortfallText = "there isn't enough free space there ({needed} needed, {free} free)";

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::optional<std::uint64_t> plain_file_size(const fs::path& path) {
    std::error_code ec;
    if (!is_file(path)) return std::nullopt;
    auto n = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return n;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

fs::path settle_cut_short_move(const fs::path& old_place, const fs::path& new_place) {
    const fs::path old_part = engine::part_file_path(old_place);
    const fs::path old_side = engine::resume_file_path(old_place);
    const fs::path new_part = engine::part_file_path(new_place);
    const fs::path new_side = engine::resume_file_path(new_place);

    // The side file is written last, so a readable one beside a part file means the move went through.
    // Only then may the old copy go.
    bool new_confirmed = is_file(new_part) && engine::read_resume_state(new_side).has_value();
    if (new_confirmed) {
        remove_quietly(old_part);
        remove_quietly(old_side);
        return new_place;
    }
    bool old_part_there = is_file(old_part);
    bool new_part_there = is_file(new_part);
    if (!old_part_there && new_part_there) {
        std::error_code ec;
        fs::rename(new_part, old_part, ec);
        if (ec) return new_place;
        remove_quietly(new_side);
        return old_place;
    }
    if (old_part_there && new_part_there) {
        remove_quietly(new_part);  // a partial copy of the part file
        remove_quietly(new_side);
        return old_place;
    }
    if (!old_part_there && !new_part_there) {
        // A finished file's move: the old file stays the download until the new one is whole.
        auto old_size = plain_file_size(old_place);
        auto new_size = plain_file_size(new_place);
        if (!old_size && new_size) return new_place;
        if (old_size && new_size && *new_size < *old_size) remove_quietly(new_place);  // a copy cut short
    }
    return old_place;
}

std::expected<void, std::string> start_cut_short_move(std::uint64_t id, fs::path old_place, fs::path new_place,
                                                      platform::Sender<MoveFromReport> report, Wake wake,
                                                      const WorkerStart& start) {
    auto started = start("cut-short move", [id, old_place = std::move(old_place), new_place = std::move(new_place),
                                            report = std::move(report), wake = std::move(wake)] {
        fs::path chosen = settle_cut_short_move(old_place, new_place);
        log::info(kTarget, "move: one cut short settled at " + chosen.string());
        report.send(MoveFromReport{id, chosen, std::nullopt, true});
        if (wake) wake();
    });
    if (!started) log_no_thread("cut-short move", started.error());
    return started;
}

std::expected<void, std::string> start_duplicate_look(fs::path path, std::function<bool(const fs::path&)> test,
                                                      platform::Sender<bool> answer, const platform::Clock& clock,
                                                      const WorkerStart& start) {
    auto started = start("duplicate", [path = std::move(path), test = std::move(test), answer = std::move(answer),
                                       &clock] {
        auto began = clock.steady_now();
        bool yes = test(path);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - began);
        if (took >= std::chrono::seconds(1))
            log::info(kTarget, "duplicate: a finished file took " + std::to_string(took.count()) +
                                   " ms to look at, beside the window");
        answer.send(yes);
    });
    if (!started) log_no_thread("duplicate", started.error());
    return started;
}

std::optional<std::string> shortfall_text(std::uint64_t needed, std::optional<std::uint64_t> free) {
    if (!free) return std::nullopt;
    std::uint64_t wanted = needed > UINT64_MAX - kCopyReserve ? UINT64_MAX : needed + kCopyReserve;
    if (*free >= wanted) return std::nullopt;
    std::string needed_text = i18n::isolate_text(i18n::kLri, i18n::format_size(needed));
    std::string free_text = i18n::isolate_text(i18n::kLri, i18n::format_size(*free));
    return i18n::format_named(i18n::translate(kShortfallText), {{"needed", needed_text}, {"free", free_text}});
}

std::optional<std::string> free_space_shortfall(const fs::path& path, std::uint64_t needed) {
    auto space = engine::check_free_space(path);
    return shortfall_text(needed, space ? std::optional<std::uint64_t>(space->free) : std::nullopt);
}

platform::IoResult<void> durable_copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) return std::unexpected(platform::IoError::from_errno(ec.value()));
    int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return platform::last_os_error();
    if (::fsync(fd) != 0) {
        int code = errno;
        ::close(fd);
        return std::unexpected(platform::IoError::from_errno(code));
    }
    if (::close(fd) != 0) return platform::last_os_error();
    return {};
}

}  // namespace kzo::app
