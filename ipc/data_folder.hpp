#pragma once
// The one data folder that holds all state, found by one rule in every program that needs it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::ipc {

inline constexpr const char* kDataDirVariable = "KZO_DATA_DIR";
inline constexpr const char* kPortableFolderName = "data";
inline constexpr const char* kWriteTestName = ".write-test";
inline constexpr const char* kUserFolderName = "kivodownloadmanager";
inline constexpr const char* kLegacyFolderName = "quorbel";

// The override when one is set, else resolve_data_folder(). None: the program has no data folder.
std::optional<std::filesystem::path> data_folder();
// Stores the path (made absolute) as the override unless one is stored already.
void set_data_folder_override(const std::filesystem::path& path);
// The rule below, computed on the first call and then remembered for the process.
std::optional<std::filesystem::path> resolve_data_folder();
// The "data" folder beside the program when the copy is portable; computed once.
std::optional<std::filesystem::path> portable_data_folder();

// Whether one path component names a folder that an archive program makes when a file is run from inside
// an archive ("7zO1A2B", "Temp1_report.zip", "Rar$EXa1234.5678").
bool is_archive_temp_folder(std::string_view component);

// The rule itself, free of process-wide state, for the calls above and for tests.
struct DataFolderInputs {
    std::optional<std::string> env_value;                  // KZO_DATA_DIR; empty counts as set
    std::optional<std::filesystem::path> portable_folder;  // find_portable_folder's result
    std::optional<std::filesystem::path> user_data_home;   // $XDG_DATA_HOME or ~/.local/share
};
std::optional<std::filesystem::path> compute_data_folder(const DataFolderInputs& inputs);
// The portable test for a program file: "data" beside it, an existing folder that can be written.
std::optional<std::filesystem::path> find_portable_folder(
    const std::optional<std::filesystem::path>& program);
// Empty stays empty; otherwise absolute against the current folder, with no other normalisation.
std::filesystem::path make_absolute(const std::filesystem::path& path);

}  // namespace kzo::ipc
