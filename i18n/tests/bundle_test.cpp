/*
 * Tests the translation bundle from both ends: decoding and cutting it in memory, the data built
 * into the program, and the separate tool that writes the bundle source. The embedded tests
 * compare the unpacked texts with the catalogue folder named by KZO_I18N_CATALOGUE_DIR. The tool
 * tests run KZO_I18N_BUNDLE_TOOL as a child process on a temporary folder and judge it by its exit
 * code, error output and written file.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "i18n/catalogue.hpp"
#include "i18n/plural_rules.hpp"
#include "i18n/tests/test_support.hpp"
#include "i18n/translation_bundle.hpp"

namespace kzo::i18n {
namespace {

using testing::run_program;
using testing::TempFolder;

// Must be spelled exactly as in the bundle's entries, since the lookup below compares the codes as
// they are.
constexpr const char* kShippedCodes[] = {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"};

std::vector<std::uint8_t> brotli(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // Goes in as the room available and comes back as the bytes written, which is why out is
    // resized to it afterwards.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                      text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

// Binary mode keeps CR characters and exact byte counts, which the offset checks below need. A
// file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DecodeBundle, RestoresTheCompressedText) {
    std::string text = "@id\tlanguage.name\tDeutsch\n\tFile\tDatei\n";
    // Brings the text to about 33,000 repetitive bytes, so it is far larger than its compressed
    // form and the decoder has to cope with output that outgrows its input.
    for (int i = 0; i < 2000; ++i) text += "\tText " + std::to_string(i) + "\tTexte\n";
    auto decoded = decode_bundle(brotli(text));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, text);
}

TEST(DecodeBundle, RefusesABrokenStreamAndTextThatIsNotUtf8) {
    const std::vector<std::uint8_t> garbage = {0xff, 0xfe, 0x00, 0x12, 0x34};
    auto broken = decode_bundle(garbage);
    ASSERT_FALSE(broken.has_value());
    // Only asks for some message, without fixing its wording.
    EXPECT_FALSE(broken.error().empty());

    // Half of a good stream starts correctly and then ends early. The decoder has to report that
    // and not hand back the part it managed to read.
    std::vector<std::uint8_t> truncated = brotli(std::string(5000, 'a') + "xyz");
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(decode_bundle(truncated).has_value());

    // The stream itself is intact here, so the refusal comes from the text check: 0xC3 opens a
    // two-byte character, but a space follows.
    auto not_utf8 = decode_bundle(brotli("ok \xC3 then not"));
    ASSERT_FALSE(not_utf8.has_value());
    EXPECT_EQ(not_utf8.error(), "the text is not valid UTF-8");
}

TEST(CutBundle, DropsEntriesOutsideTheTextOrInsideACharacter) {
    // The literal is split because a hex escape takes every hex digit after it; unsplit, "bc"
    // would become part of \xA9.
    const std::string text =
        "a\xC3\xA9"
        "bc";  // a, é (2 bytes), b, c
    // Offsets are bytes, with the end not included. The text has five: "a" at 0, "é" at 1 and 2,
    // "b" at 3 and "c" at 4.
    const BundleEntry index[] = {
        {"aa", 0, 1},  // "a"
        {"bb", 1, 3},  // "é"
        {"cc", 2, 4},  // starts inside é
        {"dd", 4, 2},  // reversed
        {"ee", 3, 9},  // runs past the end
        {"ff", 5, 5},  // empty at the very end
    };
    std::vector<BundleText> texts = cut_bundle(text, index);
    // Bad entries vanish one by one; the good ones around them stay, in index order.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].code, "aa");
    EXPECT_EQ(texts[0].text, "a");
    EXPECT_EQ(texts[1].code, "bb");
    EXPECT_EQ(texts[1].text, "\xC3\xA9");
    EXPECT_EQ(texts[2].code, "ff");
    EXPECT_TRUE(texts[2].text.empty());
}

TEST(EmbeddedBundle, ListsTheEightySixLanguagesInIndexOrder) {
    const std::vector<BundleText>& texts = unpack_translations();
    ASSERT_EQ(texts.size(), 86u);
    EXPECT_EQ(texts.front().code, "af");
    EXPECT_EQ(texts[9].code, "ca-es-valencia");
    EXPECT_EQ(texts.back().code, "zh-hant");
    // The three codes above sample the order. The set shows that no code appears twice, which the
    // count alone would not.
    std::set<std::string> codes;
    for (const BundleText& t : texts) codes.insert(t.code);
    EXPECT_EQ(codes.size(), 86u);
}

// Every shipped catalogue reads without a single rejected row and has every text of sources.tsv.
TEST(EmbeddedBundle, ShippedCataloguesLoadCleanlyAndTranslateEverySourceText) {
    std::string sources = read_file(std::filesystem::path(KZO_I18N_CATALOGUE_DIR) / "sources.tsv");
    std::vector<CatalogueLine> source_lines = catalogue_lines(sources);
    ASSERT_FALSE(source_lines.empty());

    for (const char* code : kShippedCodes) {
        SCOPED_TRACE(code);
        // Points into the vector from unpack_translations, which therefore has to outlive the
        // loop. The assertion after it stops the test before a null pointer is used.
        const BundleText* bundle = nullptr;
        for (const BundleText& t : unpack_translations()) {
            if (t.code == code) bundle = &t;
        }
        ASSERT_NE(bundle, nullptr);
        // The number of forms depends on the language, and a plural row with any other number is
        // rejected.
        std::size_t forms = plural_form_count(plural_rules_for_code(code));
        CatalogueLoad load = read_catalogue(code, "", bundle->text, forms);
        // The message after << is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(load.problems.empty()) << load.problems.front();
        // Together with the lookups below this works both ways: no source text is missing, and no
        // extra entry makes up the number.
        EXPECT_EQ(load.catalogue.size(), source_lines.size());
        for (const CatalogueLine& line : source_lines) {
            std::size_t tab = line.text.find('\t');
            auto context = unescape_field(line.text.substr(0, tab));
            auto source = unescape_field(line.text.substr(tab + 1));
            ASSERT_TRUE(context && source);
            EXPECT_TRUE(load.catalogue.contains(*context, *source)) << *source;
        }
    }
}

// No text names a made-up host ("name.example"): what a text points the user to is there to open. The
// reserved example domains under a real top-level name ("*.example.com") stay, as samples of a form.
TEST(EmbeddedBundle, NoTextNamesAMadeUpHost) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KZO_I18N_CATALOGUE_DIR)) {
        if (entry.path().extension() != ".tsv") continue;
        ++files;
        const std::string text = read_file(entry.path());
        for (std::size_t at = text.find(".example"); at != std::string::npos;
             at = text.find(".example", at + 1)) {
            // 8 is the length of ".example".
            const std::size_t end = at + 8;
            // The end of the file is treated like a line end, so a match in the very last bytes is
            // still judged.
            const char next = end < text.size() ? text[end] : '\n';
            // Lets longer words and longer host names pass, such as ".examples" and
            // ".example.com". The cast is needed because isalnum is undefined for negative values,
            // which UTF-8 bytes can be as plain char.
            if (std::isalnum(static_cast<unsigned char>(next)) || next == '.' || next == '-') continue;
            // On the first line rfind finds nothing and gives npos, and adding 1 wraps that to 0,
            // the start of the text.
            const std::size_t line = text.rfind('\n', at) + 1;
            ADD_FAILURE() << entry.path().filename() << ": " << text.substr(line, text.find('\n', at) - line);
        }
    }
    // Without this a wrong or empty folder would pass, as the loop would have nothing to check.
    EXPECT_GE(files, 10);
}

// A small catalogue folder for the bundle tool.
class BundleTool : public ::testing::Test {
  protected:
    // Sets up a folder the tool accepts, new for each test, so a refusal can be traced to the one
    // file a test changes. "it" is listed without a catalogue on purpose.
    void SetUp() override {
        folder.write("languages.txt", "# test\nde\npl\nit\n");
        folder.write("sources.tsv", "@id\tlanguage.name\n\tFile\n@plural\t{n} file|{n} files\n");
        folder.write("de.tsv",
                     "@id\tlanguage.name\tDeutsch\n\tFile\tDatei\n@plural\t{n} file|{n} files\t{n} Datei|{n} "
                     "Dateien\n");
        folder.write("pl.tsv",
                     "@id\tlanguage.name\tPolski\n\tFile\tPlik\n"
                     "@plural\t{n} file|{n} files\t{n} plik|{n} pliki|{n} plik\xC3\xB3w\n");
    }

    testing::ProgramResult run() {
        return run_program(KZO_I18N_BUNDLE_TOOL, {folder.path().string(), output().string()});
    }
    std::filesystem::path output() const { return folder.path() / "bundle.cpp"; }

    TempFolder folder;
};

TEST_F(BundleTool, WritesTheBundleSourceForAGoodFolder) {
    testing::ProgramResult result = run();
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    std::string generated = read_file(output());
    EXPECT_NE(generated.find("kBundleBytes[]"), std::string::npos);
    // de and pl have texts; it has none, so its entry is empty and ends where pl's text ends.
    std::size_t de_size = read_file(folder.path() / "de.tsv").size();
    std::size_t pl_size = read_file(folder.path() / "pl.tsv").size();
    EXPECT_NE(generated.find("{\"de\", 0, " + std::to_string(de_size) + "}"), std::string::npos) << generated;
    // Entries hold start and end offsets in the joined text. de.tsv has 87 bytes and pl.tsv 94, so
    // "de" reads 0, 87 and "it" reads 181, 181.
    std::string end = std::to_string(de_size + pl_size);
    EXPECT_NE(generated.find("{\"it\", " + end + ", " + end + "}"), std::string::npos) << generated;
}

// One file to replace or add in the good folder, and a piece of the error output it must cause.
struct BrokenFile {
    const char* name;
    const char* content;
    const char* problem;
};

// BundleTool is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BundleToolRefuses : public BundleTool, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BundleToolRefuses, ABrokenCatalogueAndWritesNothing) {
    folder.write(GetParam().name, GetParam().content);
    testing::ProgramResult result = run();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.standard_error.find(GetParam().problem), std::string::npos) << result.standard_error;
    EXPECT_NE(result.standard_error.find("the bundle was not written"), std::string::npos);
    // The folder is new, so a file found here could only come from this run.
    EXPECT_FALSE(std::filesystem::exists(output()));
}

// Problems are matched as part of the output, so a file may have others as well: the CR case also
// lacks its plural row. Line numbers start at 1, and problems of a whole file, such as a missing
// text or invalid UTF-8, carry none.
INSTANTIATE_TEST_SUITE_P(
    Problems, BundleToolRefuses,
    ::testing::Values(
        BrokenFile{
            "de.tsv",
            "@id\tlanguage.name\tDeutsch\n\tFile\tDatei\\q\n@plural\t{n} file|{n} files\tx {n}|y {n}\n",
            "de.tsv:2: unknown escape \\q"},
        BrokenFile{"de.tsv",
                   "@id\tlanguage.name\tDeutsch\n\tFile\tDatei\n\tFile\tDatei\n@plural\t{n} file|{n} "
                   "files\ta {n}|b {n}\n",
                   "de.tsv:3: defined twice (same context and source text)"},
        // Polish needs three forms: the tool knows each language's plural rules.
        BrokenFile{
            "pl.tsv",
            "@id\tlanguage.name\tPolski\n\tFile\tPlik\n@plural\t{n} file|{n} files\t{n} plik|{n} pliki\n",
            "pl.tsv:3: expected 3 nonempty plural forms"},
        BrokenFile{"de.tsv",
                   "@id\tlanguage.name\tDeutsch\n@plural\t{n} file|{n} files\t{n} Datei|{n} Dateien\n",
                   "de.tsv: missing \"File\""},
        BrokenFile{"de.tsv",
                   "@id\tlanguage.name\tDeutsch\n\tFile\tDatei\n\tEdit\tBearbeiten\n"
                   "@plural\t{n} file|{n} files\t{n} Datei|{n} Dateien\n",
                   "de.tsv:3: \"Edit\" is not in sources.tsv"},
        BrokenFile{"de.tsv", "\tFile\tDatei\n@plural\t{n} file|{n} files\t{n} Datei|{n} Dateien\n",
                   "de.tsv: no @id language.name row"},
        BrokenFile{"de.tsv", "@id\tlanguage.name\tDeutsch\r\n\tFile\tDatei\r\n", "de.tsv:1: CR line end"},
        BrokenFile{"de.tsv", "@id\tlanguage.name\tDeutsch\n\tFile\tDatei \xC3\n", "de.tsv: not valid UTF-8"},
        BrokenFile{"pt_br.tsv", "@id\tlanguage.name\tPortugu\xC3\xAAs\n",
                   "pt_br.tsv: pt_br is not in languages.txt"},
        BrokenFile{"languages.txt", "de\npl\nen\n", "languages.txt:3: en is built in and has no catalogue"},
        BrokenFile{"languages.txt", "de\npl\nde\n", "languages.txt:3: de listed twice"}));

}  // namespace
}  // namespace kzo::i18n
