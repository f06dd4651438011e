#pragma once
// A private temporary folder per test (tests run in parallel), removed with its contents.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kzo::platform::test_helpers {

class TempFolder {
  public:
    // Under /tmp rather than $TMPDIR: a Unix socket path inside must stay short.
    explicit TempFolder(const std::string& label = "kzo-platform") {
        std::string pattern = "/tmp/" + label + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kzo::platform::test_helpers
