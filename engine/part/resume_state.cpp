#include "engine/part/resume_state.hpp"

#include <algorithm>

#include "engine/naming/suffixes.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/opened_folder.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::engine {

namespace {

// The version is looked at before the rest, so a newer file is named as such rather than as broken.
std::optional<std::uint64_t> unsupported_version(const json::Value& v) {
    const json::Members* members = v.if_object();
    if (!members) return std::nullopt;
    for (const json::Member& m : *members) {
        if (m.key != "version") continue;
        if (const std::uint64_t* n = m.value.if_u64(); n && *n != kResumeStateVersion) return *n;
    }
    return std::nullopt;
}

std::optional<ResumeStateFault> invalid_segments(const ResumeState& state) {
    const Segment* previous = nullptr;
    for (const Segment& s : state.segments) {
        if (s.start > s.written || s.written > s.end) return ResumeStateFault::PartsOverlap;
        if (previous && s.start < previous->end) return ResumeStateFault::PartsOverlap;
        if (state.size && s.end > *state.size) return ResumeStateFault::PartsPastEnd;
        previous = &s;
    }
    return std::nullopt;
}

std::filesystem::path dest_of(const std::filesystem::path& side_file) {
    std::string text = side_file.string();
    if (text.ends_with(kResumeSuffix)) return text.substr(0, text.size() - kResumeSuffix.size());
    return std::filesystem::path(side_file).replace_extension();
}

std::expected<std::string, json::Error> write_state(const ResumeState& state) {
    return json::write_text(state, json::WriteOptions{.pretty = true});
}

}  // namespace

std::expected<ResumeState, ResumeStateError> deserialize_resume_state(
    const std::filesystem::path& side_file) {
    ResumeStateError error{side_file, ResumeStateFault::Unread, {}, {}, 0};
    auto text = platform::read_file(side_file);
    if (!text) {
        error.io = std::move(text.error());
        return std::unexpected(std::move(error));
    }
    json::ParseOptions options;
    options.skip_bom = true;
    auto value = json::parse(*text, options);
    error.fault = ResumeStateFault::Unparsed;
    if (!value) {
        error.json = std::move(value.error());
        return std::unexpected(std::move(error));
    }
    if (auto version = unsupported_version(*value)) {
        error.fault = ResumeStateFault::UnsupportedVersion;
        error.version = *version;
        return std::unexpected(std::move(error));
    }
    auto state = json::read<ResumeState>(*value);
    if (!state) {
        error.json = std::move(state.error());
        return std::unexpected(std::move(error));
    }
    if (auto bad = invalid_segments(*state)) {
        error.fault = *bad;
        return std::unexpected(std::move(error));
    }
    if (state->dest.empty()) state->dest = dest_of(side_file);
    return std::move(*state);
}

std::optional<ResumeState> read_resume_state(const std::filesystem::path& side_file) {
    auto state = deserialize_resume_state(side_file);
    if (!state) return std::nullopt;
    return std::move(*state);
}

std::string resume_state_json(const ResumeState& state) {
    return write_state(state).value_or(std::string());
}

platform::IoResult<void> save_resume_state(const ResumeState& state, const std::filesystem::path& side_file) {
    auto text = write_state(state);
    if (!text)
        return std::unexpected(
            platform::IoError::because(platform::IoErrorKind::InvalidData, "{file}: {problem}",
                                       {{"file", side_file.string()}, {"problem", text.error().text()}}));
    if (auto saved = safesave::save_file(side_file, *text); !saved) return std::unexpected(saved.error());
    return {};
}

platform::IoResult<void> save_resume_state(const ResumeState& state, const platform::OpenedFolder& folder,
                                           const std::string& side_name) {
    const std::filesystem::path shown = folder.path_of(side_name);
    auto text = write_state(state);
    if (!text)
        return std::unexpected(
            platform::IoError::because(platform::IoErrorKind::InvalidData, "{file}: {problem}",
                                       {{"file", shown.string()}, {"problem", text.error().text()}}));
    return safesave::save_file_in(folder, side_name, *text);
}

void merge_finished_segments(std::vector<Segment>& segments) {
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.start < b.start; });
    std::vector<Segment> merged;
    merged.reserve(segments.size());
    for (const Segment& s : segments) {
        if (!merged.empty()) {
            Segment& last = merged.back();
            if (last.complete() && s.complete() && last.end == s.start) {
                last.end = s.end;
                last.written = s.end;
                continue;
            }
        }
        merged.push_back(s);
    }
    segments = std::move(merged);
}

ResumeSummary resume_summary(const ResumeState& state) {
    ResumeSummary out;
    for (const Segment& s : state.segments)
        if (s.written > s.start) out.bytes_done += s.written - s.start;
    out.size = state.size;
    out.resumable = state.ranges && state.size.has_value();
    return out;
}

}  // namespace kzo::engine
