// kzo_i18n_bundle: checks the catalogue files and writes the embedded translation bundle.
//
//   kzo_i18n_bundle <catalogue folder> <output .cpp>
//
// The folder holds languages.txt (the bundle's language codes in index order), sources.tsv (every English
// text the catalogues translate: context TAB source text) and one <code>.tsv per shipped language. Every
// row must pass the runtime reader's checks, every shipped catalogue must translate exactly the texts of
// sources.tsv, and a catalogue must name its language. Any problem is printed as "file:line: problem" and
// the tool exits 1 without writing, so a broken catalogue fails the build.

#include <brotli/encode.h>
#include <unicode/uclean.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "i18n/catalogue.hpp"
#include "i18n/plural_rules.hpp"
#include "platform/text/text.hpp"

namespace fs = std::filesystem;
using namespace kzo::i18n;

namespace {

using Key = std::pair<std::string, std::string>;  // context, source text

// Gathers what the checks find instead of stopping at the first problem, so that one run can
// report faults in several files. The bundle is written only while this list is empty.
struct Problems {
    std::vector<std::string> lines;
    void add(const fs::path& file, std::size_t line, const std::string& text) {
        lines.push_back(file.filename().string() + ":" + std::to_string(line) + ": " + text);
    }
    // For a problem of the file as a whole, such as a missing row, which has no line to point at.
    void add(const fs::path& file, const std::string& text) {
        lines.push_back(file.filename().string() + ": " + text);
    }
};

// Binary mode keeps carriage returns as they are, for check_text to find. A file that cannot be
// opened gives none, while an empty one gives an empty text.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

// Checks that hold for every source file: UTF-8, LF line ends, no byte-order mark.
bool check_text(const fs::path& path, const std::string& text, Problems& problems) {
    if (!kzo::platform::is_valid_utf8(text)) {
        problems.add(path, "not valid UTF-8");
        // The other checks and the row parsers are skipped for such a file, as the callers drop it
        // when this returns false.
        return false;
    }
    bool good = true;
    if (text.starts_with("\xEF\xBB\xBF")) {
        problems.add(path, 1, "byte-order mark (save the file without one)");
        good = false;
    }
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            problems.add(path, line, "CR line end (use LF)");
            good = false;
            // One report is enough: a file saved with CR LF would otherwise add a problem for
            // every line.
            break;
        }
        if (text[i] == '\n') ++line;
    }
    return good;
}

// Accepts lower-case ASCII letters, digits and hyphens: "pt-br" passes, "pt_BR" does not. The code
// becomes part of a file name and is put unescaped into a C++ string literal, so quotes,
// backslashes and slashes must stay out.
bool is_code(std::string_view code) {
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The order of the lines is kept, as it becomes the order of the bundle's index. A line that fails
// a check is reported and left out, and reading goes on.
std::vector<std::string> read_languages(const fs::path& path, Problems& problems) {
    std::vector<std::string> codes;
    auto text = read_file(path);
    if (!text) {
        problems.add(path, "cannot read the file");
        return codes;
    }
    if (!check_text(path, *text, problems)) return codes;
    for (const CatalogueLine& line : catalogue_lines(*text)) {
        std::string code(kzo::platform::trim_unicode_space(line.text));
        if (!is_code(code)) {
            problems.add(path, line.number, "not a lower-case language code: " + code);
        } else if (code == "en" || code == "pseudo") {
            problems.add(path, line.number, code + " is built in and has no catalogue");
        } else if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
            problems.add(path, line.number, code + " listed twice");
        } else {
            codes.push_back(std::move(code));
        }
    }
    return codes;
}

std::set<Key> read_sources(const fs::path& path, Problems& problems) {
    std::set<Key> keys;
    auto text = read_file(path);
    if (!text) {
        problems.add(path, "cannot read the file");
        return keys;
    }
    if (!check_text(path, *text, problems)) return keys;
    for (const CatalogueLine& line : catalogue_lines(*text)) {
        std::size_t tab = line.text.find('\t');
        // Exactly one tab is allowed, so a catalogue row copied here together with its translation
        // is refused.
        if (tab == std::string_view::npos || line.text.find('\t', tab + 1) != std::string_view::npos) {
            problems.add(path, line.number, "expected context TAB source text");
            continue;
        }
        auto context = unescape_field(line.text.substr(0, tab));
        auto source = unescape_field(line.text.substr(tab + 1));
        if (!context || !source) {
            problems.add(path, line.number, context ? source.error() : context.error());
            continue;
        }
        if (source->empty()) {
            problems.add(path, line.number, "empty source text");
            continue;
        }
        // Keys are compared after unescaping, so two spellings of the same text count as one. The
        // same text under two contexts is two keys.
        if (!keys.emplace(*context, *source).second) problems.add(path, line.number, "listed twice");
    }
    return keys;
}

std::string describe(const Key& key) {
    return key.first.empty() ? "\"" + key.second + "\"" : key.first + " \"" + key.second + "\"";
}

// Checks one language's catalogue text; returns it for the bundle.
std::string check_catalogue(const fs::path& path, const std::string& code, const std::set<Key>& sources,
                            Problems& problems) {
    auto text = read_file(path);
    if (!text) {
        problems.add(path, "cannot read the file");
        return {};
    }
    if (!check_text(path, *text, problems)) return {};
    // The number of plural forms follows from the language code, and each row is parsed against
    // it.
    const std::size_t form_count = plural_form_count(plural_rules_for_code(code));
    std::set<Key> seen;
    bool named = false;
    for (const CatalogueLine& line : catalogue_lines(*text)) {
        auto row = parse_catalogue_row(line.text, form_count);
        if (!row) {
            problems.add(path, line.number, row.error());
            continue;
        }
        Key key{row->context, row->source};
        if (!seen.insert(key).second) {
            problems.add(path, line.number, "defined twice (same context and source text)");
            continue;
        }
        // This row has no exemption from the check below: its key must stand in sources.tsv like
        // the others.
        if (row->context == kIdContext && row->source == kLanguageNameSource) named = true;
        if (!sources.contains(key)) problems.add(path, line.number, describe(key) + " is not in sources.tsv");
    }
    if (!named) problems.add(path, "no @id language.name row");
    // The loop above found the rows that sources.tsv lacks; this one finds the reverse. A row that
    // did not parse never reached `seen`, so its text is also reported as missing.
    for (const Key& key : sources) {
        if (!seen.contains(key)) problems.add(path, "missing " + describe(key));
    }
    // The text goes into the bundle as it was read, not rebuilt from the parsed rows. It is
    // returned even after problems, because run() then discards the whole bundle.
    return std::move(*text);
}

std::optional<std::string> compress(const std::string& text) {
    // Sized for the worst case, so a text that does not shrink still fits.
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    // Holds the room available on the way in and the number of bytes written on the way out.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// A language's part of the uncompressed text, from `start` up to but not including `end`. Both are
// equal for a language without a catalogue.
struct IndexEntry {
    std::string code;
    std::size_t start;
    std::size_t end;
};

std::string generate(const std::string& compressed, const std::vector<IndexEntry>& index) {
    std::string out;
    out += "// Generated by kzo_i18n_bundle from i18n/catalogue: edit the catalogue files, not this one.\n";
    out += "#include \"i18n/translation_bundle.hpp\"\n\nnamespace kzo::i18n {\n\nnamespace {\n\n";
    out += "constexpr std::uint8_t kBundleBytes[] = {";
    char buffer[8];
    for (std::size_t i = 0; i < compressed.size(); ++i) {
        out += (i % 16 == 0) ? "\n    " : " ";
        // Without the cast a byte such as 0xe2 could be a negative char and print as 0xffffffe2,
        // which does not fit the buffer. As it is, each byte takes five characters and the
        // terminator.
        std::snprintf(buffer, sizeof buffer, "0x%02x,", static_cast<unsigned char>(compressed[i]));
        out += buffer;
    }
    out += "\n};\n\nconstexpr BundleEntry kBundleIndex[] = {\n";
    for (const IndexEntry& entry : index) {
        out += "    {\"" + entry.code + "\", " + std::to_string(entry.start) + ", " +
               std::to_string(entry.end) + "},\n";
    }
    // The arrays stay private to the generated file; the two functions follow outside the unnamed
    // namespace so that other files can link to them.
    out += "};\n\n}  // namespace\n\n";
    out += "std::span<const std::uint8_t> embedded_bundle_bytes() { return kBundleBytes; }\n";
    out += "std::span<const BundleEntry> embedded_bundle_index() { return kBundleIndex; }\n\n";
    out += "}  // namespace kzo::i18n\n";
    return out;
}

// Reads the two lists, checks every listed catalogue against them, and only then compresses and
// writes. Returns 0 on success and 1 on any failure, as the exit status of the tool.
int run(const fs::path& folder, const fs::path& output) {
    Problems problems;
    std::vector<std::string> codes = read_languages(folder / "languages.txt", problems);
    std::set<Key> sources = read_sources(folder / "sources.tsv", problems);

    std::error_code error;
    // A folder that cannot be opened sets `error` and gives an empty range, so the loop is skipped
    // and the failure is reported after it.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".tsv" || path.filename() == "sources.tsv") continue;
        // Only listed languages are packed below, so a catalogue missing from the list would
        // otherwise be left out without a word.
        if (std::find(codes.begin(), codes.end(), path.stem().string()) == codes.end()) {
            problems.add(path, path.stem().string() + " is not in languages.txt");
        }
    }
    if (error) problems.add(folder, "cannot list the folder: " + error.message());

    std::string unpacked;
    std::vector<IndexEntry> index;
    for (const std::string& code : codes) {
        fs::path path = folder / (code + ".tsv");
        std::size_t start = unpacked.size();
        if (fs::exists(path)) unpacked += check_catalogue(path, code, sources, problems);
        // With catalogues of 100 and 50 bytes the entries are 0 to 100 and 100 to 150; a listed
        // language without a file after them gets 150 to 150. It keeps its entry, so the languages
        // behind it do not change their index.
        index.push_back({code, start, unpacked.size()});
    }

    if (!problems.lines.empty()) {
        for (const std::string& line : problems.lines) std::fprintf(stderr, "%s\n", line.c_str());
        std::fprintf(stderr, "kzo_i18n_bundle: %zu problem(s) in %s; the bundle was not written\n",
                     problems.lines.size(), folder.string().c_str());
        return 1;
    }

    auto compressed = compress(unpacked);
    if (!compressed) {
        std::fprintf(stderr, "kzo_i18n_bundle: Brotli compression failed\n");
        return 1;
    }
    // Written beside the target and renamed, so an interrupted run never leaves half a file for the build.
    fs::path temporary = output;
    // Appended to the full name, so "x.cpp" becomes "x.cpp.tmp" in the same folder, where a rename
    // need not cross file systems.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << generate(*compressed, index);
        // Flushing here brings out a write error, such as a full disk, before the rename can
        // replace the previous output. The end of the block closes the file first.
        if (!out.flush()) {
            std::fprintf(stderr, "kzo_i18n_bundle: cannot write %s\n", temporary.string().c_str());
            return 1;
        }
    }
    fs::rename(temporary, output, error);
    if (error) {
        std::fprintf(stderr, "kzo_i18n_bundle: cannot write %s: %s\n", output.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kzo_i18n_bundle <catalogue folder> <output .cpp>\n");
        // Wrong usage has a status of its own, apart from the 1 of a failed run.
        return 2;
    }
    int status = run(argv[1], argv[2]);
    // Frees ICU's global data, so it must come after run() has returned and its objects are gone.
    u_cleanup();
    return status;
}
