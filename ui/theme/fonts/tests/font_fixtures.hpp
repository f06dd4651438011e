#pragma once
// The fonts the tests read, made once per test program by make_fonts.py (python3-fonttools) in a fresh
// temporary folder: "check/" holds good and damaged fonts, "set/" stand-ins for the system fonts.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kzo::ui::fonts::testing {

// Removes the folder when the test program ends.
struct FixtureFolder {
    std::filesystem::path path;
    ~FixtureFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

inline const std::filesystem::path& font_fixtures() {
    static const FixtureFolder folder{[] {
        std::string templ = (std::filesystem::temp_directory_path() / "kzo-fonts-XXXXXX").string();
        const char* made = ::mkdtemp(templ.data());
        if (made == nullptr) return std::filesystem::path{};
        const std::string command = std::string("/usr/bin/python3 ") + KZO_MAKE_FONTS + " " + made;
        if (std::system(command.c_str()) != 0) return std::filesystem::path{};
        return std::filesystem::path(made);
    }()};
    return folder.path;
}

inline std::filesystem::path check_font(const std::string& name) {
    return font_fixtures() / "check" / name;
}

// Sets KZO_FONTS_DIR for its life (to a fresh folder of links into "set/", named as given).
class FontsDir {
  public:
    explicit FontsDir(std::initializer_list<std::pair<std::string, std::string>> files) {
        std::string templ = (std::filesystem::temp_directory_path() / "kzo-fontsdir-XXXXXX").string();
        dir_ = ::mkdtemp(templ.data());
        for (const auto& [name, from] : files)
            std::filesystem::create_symlink(font_fixtures() / "set" / from, dir_ / name);
        ::setenv("KZO_FONTS_DIR", dir_.c_str(), 1);
    }
    ~FontsDir() {
        ::unsetenv("KZO_FONTS_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    FontsDir(const FontsDir&) = delete;
    FontsDir& operator=(const FontsDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

}  // namespace kzo::ui::fonts::testing
