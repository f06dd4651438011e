#pragma once
// The resume side file "<target>.kzo.json": what a stopped download needs to go on where it left off.
// Request headers, cookies and sign-ins are never stored here; the resumer hands them in again.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/failure/resume_state_error.hpp"
#include "engine/plan/segment.hpp"
#include "json/codec.hpp"
#include "json/record.hpp"
#include "model/hash.hpp"
#include "model/item.hpp"  // the checksum's record, which the side file's record reads
#include "platform/files/io_error.hpp"

namespace kzo::platform {
class OpenedFolder;
}

namespace kzo::engine {

inline constexpr std::uint32_t kResumeStateVersion = 1;

struct ResumeState {
    std::uint32_t version = kResumeStateVersion;
    std::string url;                       // the original address, serialised
    std::optional<std::string> final_url;  // the address that delivered the file last (a hint)
    std::filesystem::path dest;            // the target the part file belongs to
    bool name_from_server = false;
    std::optional<std::uint64_t> size;
    std::optional<std::string> etag;  // as sent, a weak "W/" one too
    std::optional<std::string> last_modified;
    bool ranges = false;                       // the server honoured a range request
    std::vector<Segment> segments;             // sorted, not overlapping; `written` is absolute
    std::optional<std::uint64_t> part_length;  // the length the part file was given
    std::optional<model::Hash> checksum;
    std::optional<model::Hash> server_checksum;
    bool finished = false;       // set just before the final rename
    std::uint64_t saved_at = 0;  // Unix seconds; the saver stamps it

    bool operator==(const ResumeState&) const = default;
};

// Reads and checks a side file; a failure names the side file and why (fmt_resume_state_error words it). A
// state without `dest` gets the side file's path less ".kzo.json".
std::expected<ResumeState, ResumeStateError> deserialize_resume_state(const std::filesystem::path& side_file);
// The same with the reason dropped: none when the file is missing, unreadable or holds no valid state.
std::optional<ResumeState> read_resume_state(const std::filesystem::path& side_file);

// The side file's bytes: pretty JSON, the keys in their fixed order. Empty only when the state cannot be
// written (a path that is not UTF-8).
std::string resume_state_json(const ResumeState& state);
// Writes resume_state_json(state) through the safe save, so a reader never sees half a state; a failure is
// the save's, worded where it is shown.
platform::IoResult<void> save_resume_state(const ResumeState& state, const std::filesystem::path& side_file);
// The same by its name in the download's folder, opened once: the temporary file is made and renamed in
// that folder, so a link swapped in for the folder's path since leads the save nowhere else.
platform::IoResult<void> save_resume_state(const ResumeState& state, const platform::OpenedFolder& folder,
                                           const std::string& side_name);

// Sorts the segments and merges neighbours that are both fully written and touch, keeping the list short.
void merge_finished_segments(std::vector<Segment>& segments);

struct ResumeSummary {
    std::uint64_t bytes_done = 0;
    std::optional<std::uint64_t> size;
    bool resumable = false;  // ranges were honoured and the size is known
    bool operator==(const ResumeSummary&) const = default;
};
ResumeSummary resume_summary(const ResumeState& state);

}  // namespace kzo::engine

namespace kzo::json {

template <>
struct Record<engine::Segment> {
    static constexpr std::string_view name = "Segment";
    static constexpr auto fields = std::to_array<Field<engine::Segment>>({
        field<&engine::Segment::start>("start").required(),
        field<&engine::Segment::written>("written").required(),
        field<&engine::Segment::end>("end").required(),
    });
};

template <>
struct Record<engine::ResumeState> {
    static constexpr std::string_view name = "ResumeState";
    using S = engine::ResumeState;
    static constexpr auto fields = std::to_array<Field<S>>({
        field<&S::version>("version"),
        field<&S::url>("url").required(),
        field<&S::final_url>("final_url"),
        field<&S::dest>("dest"),
        field<&S::name_from_server>("name_from_server"),
        field<&S::size>("size"),
        field<&S::etag>("etag"),
        field<&S::last_modified>("last_modified"),
        field<&S::ranges>("ranges"),
        field<&S::segments>("segments"),
        field<&S::part_length>("part_length"),
        field<&S::checksum>("checksum"),
        field<&S::server_checksum>("server_checksum"),
        field<&S::finished>("finished"),
        field<&S::saved_at>("saved_at"),
    });
    static constexpr bool allow_array = false;
};

}  // namespace kzo::json
