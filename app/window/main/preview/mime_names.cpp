/*
 * Turns a file name into the desktop's readable name for its type. The globs2 table gives the type
 * for the extension, and the type's own XML file gives the comment in the language asked for. Both
 * public functions go through lookup, which also stores each comment it reads in the MimeDatabase
 * it is handed. One of them builds a fresh database for each call, while the other keeps a single
 * database for the process behind a mutex.
 */
#include "app/window/main/preview/mime_names.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "i18n/text_case.hpp"

namespace kzo::window {

namespace {

// An empty optional in comments records that a type was looked for and gave no name, which differs
// from a key that is absent.
struct MimeDatabase {
    std::map<std::string, std::string> by_extension;  // "pdf" -> "application/pdf", highest weight first
    std::map<std::string, std::optional<std::string>> comments;  // by "type\nlanguage"
};

// globs2 lines are "weight:type:pattern"; only "*.ext" patterns are kept.
MimeDatabase read_globs(const std::filesystem::path& folder) {
    MimeDatabase db;
    // If the file can't be opened, the loop ends at once and the empty table makes each lookup
    // return none.
    std::ifstream in(folder / "globs2");
    std::map<std::string, int> weight;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::string pattern = line.substr(b + 1);
        // Cuts off further fields after the pattern, so "50:text/x-foo:*.foo:cs" leaves "*.foo".
        if (const auto c = pattern.find(':'); c != std::string::npos) pattern.resize(c);
        if (!pattern.starts_with("*.") || pattern.find_first_of("*?[", 2) != std::string::npos) continue;
        const int w = std::atoi(line.substr(0, a).c_str());
        const std::string ext = i18n::lower_text(pattern.substr(2));
        // Only a strictly higher weight replaces an entry: of two lines with weight 50 the first
        // stays, and a later 60 wins over both.
        if (!weight.contains(ext) || w > weight[ext]) {
            weight[ext] = w;
            db.by_extension[ext] = line.substr(a + 1, b - a - 1);
        }
    }
    return db;
}

// "&amp;" must stay last: "&amp;lt;" then ends as the literal text "&lt;", where an earlier turn
// would let it decode twice, to "<".
std::string unescape_xml(std::string s) {
    static const std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities) {
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
            s.replace(at, from.size(), to);
        }
    }
    return s;
}

// The xml:lang values that name `language` (an interface code such as "de", "pt-br", "zh-hans" or "de_AT"),
// most fitting first: the language with its region, then the language alone.
std::vector<std::string> comment_languages(std::string_view language) {
    // For example "pt-br" becomes "pt_br" and gives "pt_BR", then "pt"; "de" gives just "de". An
    // empty code gives an empty list, which leaves read_comment with the plain comment.
    std::string code = i18n::lower_text(language);
    for (char& c : code) {
        if (c == '-') c = '_';
    }
    // The database names Chinese by region, not by script.
    if (code == "zh_hans") code = "zh_cn";
    if (code == "zh_hant") code = "zh_tw";
    std::vector<std::string> out;
    const auto cut = code.find('_');
    if (cut != std::string::npos) {
        std::string region = code.substr(cut + 1);
        for (char& c : region) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        out.push_back(code.substr(0, cut) + "_" + region);
    }
    if (!code.empty()) out.push_back(code.substr(0, cut));
    return out;
}

// The <comment> of the type's own file in the best fitting of `languages`, else the one without xml:lang.
std::optional<std::string> read_comment(const std::filesystem::path& folder, const std::string& type,
                                        const std::vector<std::string>& languages) {
    if (type.find("..") != std::string::npos) return std::nullopt;
    std::ifstream in(folder / (type + ".xml"));
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::map<std::string, std::string> by_language;  // "" -> the plain one; the first of each kept
    for (std::size_t at = 0; (at = text.find("<comment", at)) != std::string::npos;) {
        const auto tag_end = text.find('>', at);
        const auto close = text.find("</comment>", at);
        if (tag_end == std::string::npos || close == std::string::npos || close < tag_end) break;
        // The 8 skips "<comment", so the tag `<comment xml:lang="de">` leaves ` xml:lang="de"`
        // here.
        const std::string_view tag(text.data() + at + 8, tag_end - at - 8);
        // Moves past the closing tag before any continue below, so a skipped element can't be
        // found again and loop forever.
        at = close + 10;
        if (!tag.empty() && tag[0] != ' ') continue;  // another element, "<comments"
        std::string lang;
        if (const auto a = tag.find("xml:lang=\""); a != std::string_view::npos) {
            const auto b = tag.find('"', a + 10);
            if (b == std::string_view::npos) continue;
            lang = std::string(tag.substr(a + 10, b - a - 10));
        }
        by_language.try_emplace(lang, text.substr(tag_end + 1, close - tag_end - 1));
    }
    std::optional<std::string> raw;
    for (const auto& l : languages) {
        if (const auto it = by_language.find(l); it != by_language.end()) {
            raw = it->second;
            break;
        }
    }
    if (!raw) {
        const auto it = by_language.find("");
        if (it == by_language.end()) return std::nullopt;
        raw = it->second;
    }
    std::string comment = unescape_xml(*raw);
    // The empty case has to be ruled out before comment[0] is touched; the limit of 200 counts
    // bytes, not letters.
    if (comment.empty() || comment.size() > 200) return std::nullopt;
    // Capitalises an ASCII letter only; the first byte of a longer UTF-8 character stays as it is.
    comment[0] =
        static_cast<char>(comment[0] >= 'a' && comment[0] <= 'z' ? comment[0] - 'a' + 'A' : comment[0]);
    return comment;
}

std::optional<std::string> lookup(MimeDatabase& db, const std::filesystem::path& folder,
                                  std::string_view name, std::string_view language) {
    // Only what follows the last dot counts: "a.tar.gz" asks for "gz", and "a." has no type.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    const auto it = db.by_extension.find(i18n::lower_text(name.substr(dot + 1)));
    if (it == db.by_extension.end()) return std::nullopt;
    // The newline keeps type and language apart in the key. A failed read stays stored as none, so
    // the XML file is not opened again for that pair.
    auto [c, fresh] = db.comments.try_emplace(it->second + "\n" + std::string(language));
    if (fresh) c->second = read_comment(folder, it->second, comment_languages(language));
    return c->second;
}

}  // namespace

std::optional<std::string> mime_type_name_in(const std::filesystem::path& folder, std::string_view file_name,
                                             std::string_view language) {
    MimeDatabase db = read_globs(folder);
    return lookup(db, folder, file_name, language);
}

std::optional<std::string> mime_type_name(std::string_view file_name, std::string_view language) {
    // Process-wide: the system's type table, read once for every preview.
    static std::mutex mutex;
    static const std::filesystem::path folder = "/usr/share/mime";
    static MimeDatabase db = read_globs(folder);
    // lookup adds to the shared comments, so the lock covers the whole call, including a first
    // read of the XML file and the copy of the result.
    std::lock_guard lock(mutex);
    return lookup(db, folder, file_name, language);
}

}  // namespace kzo::window
