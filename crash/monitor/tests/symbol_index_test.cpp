// Debug files found by build-id under any middle folder: the first met wins, the extension must be exactly
// ".debug", and deeper files or missing folders give nothing.
#include "crash/monitor/symbol_index.hpp"

#include <gtest/gtest.h>

#include "extract/tests/fixtures.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace kzo::crash;
using kzo::extract::testing::write_bytes;

namespace {

constexpr std::string_view kId = "0a1b2c3d4e5f";

TEST(SymbolIndex, FindsADebugFileByItsBuildIdUnderAnyFolder) {
    kzo::testing::TempDir home("symbol-index");
    const fs::path symbols = home.path() / "symbols";
    write_bytes(symbols / "anything" / kId / "release.debug", "x");
    // The folder is in upper case and is asked for as "abcdef" below, while kId is lower case on
    // disk and is asked for in upper case too. Case must not matter on either side.
    write_bytes(symbols / "upper" / "ABCDEF" / "x.debug", "x");
    write_bytes(symbols / "caps" / "111111" / "x.DEBUG", "x");
    // The file has to lie directly in the id folder, so one more folder between them hides it.
    write_bytes(symbols / "deep" / "222222" / "sub" / "x.debug", "x");
    // Here the file stands where an id folder is expected, and its own name must not be taken for
    // an id.
    write_bytes(symbols / "flat" / "x.debug", "x");
    // The missing folder comes first in the list, so this also checks that it does not stop the
    // search of those after it.
    const IdSymbolSource source(build_symbol_file_index({home.path() / "missing", symbols}));
    const std::vector<std::pair<std::string_view, std::optional<fs::path>>> cases = {
        {"0A1B2C3D4E5F", symbols / "anything" / kId / "release.debug"},
        {kId, symbols / "anything" / kId / "release.debug"},
        {"abcdef", symbols / "upper" / "ABCDEF" / "x.debug"},
        {"111111", std::nullopt},
        {"222222", std::nullopt},
        {"x.debug", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(source.locate_symbol_file(id), expected) << id;
}

// Which one comes first is the file system's listing order, read here the same way.
fs::path first_listed(const fs::path& folder, const std::vector<std::string>& names) {
    // The listing is the outer loop, so the folder's order decides and not the order of the names.
    // When nothing matches, the empty path makes the comparison fail.
    for (const auto& entry : fs::directory_iterator(folder))
        for (const std::string& name : names)
            if (entry.path().filename() == name) return entry.path();
    return {};
}

TEST(SymbolIndex, TheFirstFolderAndTheFirstFileMetWin) {
    kzo::testing::TempDir home("symbol-index-first");
    const fs::path one = home.path() / "one", two = home.path() / "two";
    for (std::string_view middle : {"m1", "m2", "m3"}) write_bytes(one / middle / kId / "a.debug", "x");
    write_bytes(two / "m" / "FFFF" / "a.debug", "x");
    write_bytes(two / "m" / "FFFF" / "b.debug", "x");
    // The same id also exists under the first folder, so this file must never be returned.
    write_bytes(two / "m" / kId / "later.debug", "x");
    const IdSymbolSource source(build_symbol_file_index({one, two}));
    EXPECT_EQ(source.locate_symbol_file(kId), first_listed(one, {"m1", "m2", "m3"}) / kId / "a.debug");
    EXPECT_EQ(source.locate_symbol_file("ffff"), first_listed(two / "m" / "FFFF", {"a.debug", "b.debug"}));
}

}  // namespace
