/*
 * Creates a uniquely named folder through mkdtemp, hands its path to one owning object, and
 * deletes the tree when that object dies or is assigned over. An empty path is the shared sign for
 * owning nothing: moving from an object and removing its folder both leave the path empty, and
 * removal returns at once on seeing it. The data folder wraps such an object and builds a
 * NAME=value entry from its path for a child's environment.
 */
#include "testing/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "testing/environment.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

fs::path temp_base() {
    const char* env = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, since its meaning would shift with the working directory.
    if (env && *env == '/') {
        std::error_code ec;
        if (fs::is_directory(env, ec)) return env;
    }
    return "/tmp";
}

fs::path make_temp_dir(std::string_view label) {
    // mkdtemp overwrites the six X in place, so the pattern must be writable; afterwards it holds
    // the real path.
    std::string pattern = (temp_base() / ("kzo-" + std::string(label) + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) {
        // Without a private folder a test would write into shared places; stop at once and say why.
        std::fprintf(stderr, "cannot create a temporary folder %s: %s\n", pattern.c_str(),
                     std::strerror(errno));
        std::abort();
    }
    return pattern;
}

// Gives back the owner's rights on every folder below, so that removal can enter and empty them.
void open_up(const fs::path& folder) {
    ::chmod(folder.c_str(), 0700);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // symlink_status does not follow links, so a link to a folder outside the tree is not
        // entered and its target keeps its mode.
        if (it->symlink_status(type_ec).type() == fs::file_type::directory) open_up(it->path());
    }
}

}  // namespace

TempDir::TempDir() : TempDir("test") {}

TempDir::TempDir(std::string_view label) : path_(make_temp_dir(label)) {}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from path has an unspecified value; left as it is, the other object's destructor
    // could delete the folder now owned here.
    other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() {
    remove();
}

void TempDir::remove() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (ec) {
        open_up(path_);
        fs::remove_all(path_, ec);
        if (ec)
            std::fprintf(stderr, "cannot remove the temporary folder %s: %s\n", path_.c_str(),
                         ec.message().c_str());
    }
    path_.clear();
}

TempDataFolder::TempDataFolder() : dir_("data") {}

std::string TempDataFolder::env_entry() const {
    return std::string(kVariable) + "=" + path().string();
}

std::vector<std::string> TempDataFolder::environment(const std::vector<std::string>& more) const {
    std::vector<std::string> changes{env_entry()};
    changes.insert(changes.end(), more.begin(), more.end());
    return environment_with(changes);
}

}  // namespace kzo::testing
