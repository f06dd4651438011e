// Fails under a crash monitor that shows the report window, as the window program does:
//   kzo_crash_window_program <data folder> segv|stuck
// Its monitor takes the user for busy with a full-screen program while the file "busy" is in $KZO_DATA_DIR.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/window/crash/tests/programs/crash_window_program.hpp"

int main(int argc, char** argv) {
    return kzo::crash_testing::crash_window_program(argc, argv, []() -> std::optional<std::string> {
        const char* data = std::getenv("KZO_DATA_DIR");
        if (data && std::filesystem::exists(std::filesystem::path(data) / "busy")) return "a full-screen app";
        return std::nullopt;
    });
}
