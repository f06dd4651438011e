/*
 * Finds one of the program's own modules on disk and resolves one symbol in it. module_places()
 * builds the candidate paths, and open_module_symbol() takes them in order.
 */
#include "platform/runtime/shared_module.hpp"

#include <dlfcn.h>

#include <system_error>

#include "platform/files/known_folders.hpp"

namespace kzo::platform {

std::vector<std::filesystem::path> module_places(std::string_view file) {
    std::vector<std::filesystem::path> out;
    const auto program = program_path();
    // With no known program path the list is empty, and opening then reports "looked in no place".
    if (!program) return out;
    const std::filesystem::path folder = program->parent_path();
    out.push_back(folder / file);
    out.push_back(folder.parent_path() / "lib" / "kivodownloadmanager" / file);
    return out;
}

std::expected<void*, std::string> open_module_symbol(const std::vector<std::filesystem::path>& places,
                                                     const char* name) {
    for (const std::filesystem::path& place : places) {
        std::error_code ec;
        // The error_code form does not throw; a place that cannot be examined counts as absent.
        if (!std::filesystem::exists(place, ec)) continue;
        // Never closed: its static objects and threads live until the process ends.
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // The first existing file decides: if it fails to load, later places are not tried.
        if (module == nullptr) {
            const char* why = ::dlerror();
            return std::unexpected(place.string() + ": " + (why != nullptr ? why : "not loaded"));
        }
        ::dlerror();
        void* symbol = ::dlsym(module, name);
        // A symbol whose address is null counts as missing too.
        if (symbol == nullptr) return std::unexpected(place.string() + ": no " + name);
        return symbol;
    }
    std::string where;
    for (const auto& place : places) where += (where.empty() ? "" : ", ") + place.string();
    return std::unexpected("module not found (looked in " + (where.empty() ? "no place" : where) + ")");
}

}  // namespace kzo::platform
