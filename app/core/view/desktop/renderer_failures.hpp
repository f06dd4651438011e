#pragma once
// Renderer failures remembered for the next start: one small text file per renderer in the data folder
// (its kind, reason, time, failures in a row with the same drivers, the adapter and the drivers), the start
// markers that outlive a start which ended before its first frame, and this run's last failure of each
// renderer for the menus. Marker files are plain whole-file writes; their failures are ignored.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/view/desktop/renderer_records.hpp"

namespace kzo::app {

std::string_view renderer_name(RendererKind kind);     // "OpenGL", "OpenGL (Mesa's llvmpipe)"
std::string_view failure_kind_name(FailureKind kind);  // "no-adapter", ...
std::optional<FailureKind> failure_kind_of(std::string_view name);

// The start marker and failure file of a renderer in `data` ("opengl-starting", "opengl-unfit.txt",
// "llvmpipe-starting", "llvmpipe-failed.txt").
std::pair<std::filesystem::path, std::filesystem::path> renderer_marker_files_in(
    const std::filesystem::path& data, RendererKind kind);
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> renderer_marker_files(
    RendererKind kind);

std::string failure_file_text(const RendererFailure& record);
// Reads the key lines into the record; the other lines are the reason's, in order.
std::vector<std::string> parse_failure_fields(RendererFailure& record, std::string_view text);
// A failure file (or a start marker); `modified`: the file's time, used when no "when=" line reads.
RendererFailure read_failure_text(RendererKind renderer, std::string_view text, std::uint64_t modified);
std::optional<RendererFailure> read_failure_file(RendererKind renderer, const std::filesystem::path& path);
// The record written back as it stands (no count raised, the cells untouched).
void write_failure_file(const std::filesystem::path& path, const RendererFailure& record);
std::optional<std::uint64_t> file_modified_secs(const std::filesystem::path& path);

// The facts start-up learns from the running renderer (GL_RENDERER, GL_VERSION).
void set_adapter_facts(std::optional<std::string> adapter, std::optional<std::string> driver);
// This run started with the desktop session ("/startup"): a failure within its first 180 s is a busy
// login's, tried again soon.
void set_started_with_session(bool yes);
inline constexpr std::uint64_t kBusyLoginMs = 180'000;
// A new record of this kind, filled from the current state.
RendererFailure record_renderer_failure(FailureKind kind, std::string reason);
// Saves a record as the renderer's failure (file and cells), counting failures in a row.
void update_renderer_markers(RendererKind renderer, RendererFailure record);
// The same in a given data folder (none: no files), for the tests.
void update_renderer_markers_in(const std::optional<std::filesystem::path>& data, RendererKind renderer,
                                RendererFailure record);
// The crash monitor found the window frozen inside the driver of `renderer` ("OpenGL", "OpenGL (Mesa's
// llvmpipe)"): its failure is kept, so the next start passes it over. Other names are no renderer of ours.
void record_driver_stall(std::string_view renderer, const std::string& reason);
void record_driver_stall_in(const std::optional<std::filesystem::path>& data, std::string_view renderer,
                            const std::string& reason);
void note_renderer_failure(std::uint8_t renderer, FailureKind kind, std::optional<RendererFailure> record);
std::optional<RendererFailure> last_failure(RendererKind renderer);
std::uint8_t failure_cell(RendererKind renderer);  // kNoFailure when none
// This run's failures and records forgotten, for the tests.
void forget_run_failures();

// The drivers the renderer depends on: for OpenGL the graphics cards' kernel drivers and ids and the
// kernel release; for llvmpipe "Mesa " and its version (from GL_VERSION when it ran).
std::optional<std::string> drivers_text(RendererKind renderer);
// The same from a sysfs root ("/sys/class/drm") and a kernel release, for the tests.
std::optional<std::string> gpu_drivers_text(const std::filesystem::path& drm, std::string_view kernel);
// "4.5 (Core Profile) Mesa 22.3.6" gives "Mesa 22.3.6".
std::optional<std::string> mesa_version_text(std::string_view gl_version);

}  // namespace kzo::app
