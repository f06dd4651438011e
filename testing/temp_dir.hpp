#pragma once
// Private temporary folders for tests: each test gets its own, so tests can run in parallel.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::testing {

// A fresh folder (mode 0700) under $TMPDIR or /tmp, removed with everything in it when the object goes. The
// removal also gets through sub-folders a test made unreadable or unwritable.
class TempDir {
  public:
    TempDir();
    // `label` becomes part of the folder's name, which helps when a test leaves something running.
    explicit TempDir(std::string_view label);
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

  private:
    void remove();
    std::filesystem::path path_;
};

// A data folder for a program a test starts: KZO_DATA_DIR names it in the child's environment only; the
// test process's own environment is never changed.
class TempDataFolder {
  public:
    static constexpr std::string_view kVariable = "KZO_DATA_DIR";

    TempDataFolder();

    // The folder itself; it exists and has mode 0700, as the program would make it.
    const std::filesystem::path& path() const { return dir_.path(); }
    // "KZO_DATA_DIR=<folder>"
    std::string env_entry() const;
    // The test process's environment with KZO_DATA_DIR set to the folder, then `more` ("NAME=value" sets,
    // a bare "NAME" removes), ready for a child.
    std::vector<std::string> environment(const std::vector<std::string>& more = {}) const;

  private:
    TempDir dir_;
};

}  // namespace kzo::testing
