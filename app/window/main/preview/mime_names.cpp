#include "app/window/main/preview/mime_names.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app/window/base/window_namespace.hpp"
#include "i18n/text_case.hpp"

namespace kzo::window {

namespace {

struct MimeDatabase {
    std::map<std::string, std::string> by_extension;  // "pdf" -> "application/pdf", highest weight first
    std::map<std::string, std::optional<std::string>> comments;
};

// globs2 lines are "weight:type:pattern"; only "*.ext" patterns are kept.
MimeDatabase read_globs(const std::filesystem::path& folder) {
    MimeDatabase db;
    std::ifstream in(folder / "globs2");
    std::map<std::string, int> weight;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::string pattern = line.substr(b + 1);
        if (const auto c = pattern.find(':'); c != std::string::npos) pattern.resize(c);
        if (!pattern.starts_with("*.") || pattern.find_first_of("*?[", 2) != std::string::npos) continue;
        const int w = std::atoi(line.substr(0, a).c_str());
        const std::string ext = i18n::lower_text(pattern.substr(2));
        if (!weight.contains(ext) || w > weight[ext]) {
            weight[ext] = w;
            db.by_extension[ext] = line.substr(a + 1, b - a - 1);
        }
    }
    return db;
}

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

// The first <comment> without xml:lang of the type's own file.
std::optional<std::string> read_comment(const std::filesystem::path& folder, const std::string& type) {
    if (type.find("..") != std::string::npos) return std::nullopt;
    std::ifstream in(folder / (type + ".xml"));
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const auto open = text.find("<comment>");
    if (open == std::string::npos) return std::nullopt;
    const auto close = text.find("</comment>", open);
    if (close == std::string::npos) return std::nullopt;
    std::string comment = unescape_xml(text.substr(open + 9, close - open - 9));
    if (comment.empty() || comment.size() > 200) return std::nullopt;
    comment[0] =
        static_cast<char>(comment[0] >= 'a' && comment[0] <= 'z' ? comment[0] - 'a' + 'A' : comment[0]);
    return comment;
}

std::optional<std::string> lookup(MimeDatabase& db, const std::filesystem::path& folder,
                                  std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    const auto it = db.by_extension.find(i18n::lower_text(name.substr(dot + 1)));
    if (it == db.by_extension.end()) return std::nullopt;
    auto [c, fresh] = db.comments.try_emplace(it->second);
    if (fresh) c->second = read_comment(folder, it->second);
    return c->second;
}

}  // namespace

std::optional<std::string> mime_type_name_in(const std::filesystem::path& folder,
                                             std::string_view file_name) {
    MimeDatabase db = read_globs(folder);
    return lookup(db, folder, file_name);
}

std::optional<std::string> mime_type_name(std::string_view file_name) {
    // Process-wide: the system's type table, read once for every preview.
    static std::mutex mutex;
    static const std::filesystem::path folder = "/usr/share/mime";
    static MimeDatabase db = read_globs(folder);
    std::lock_guard lock(mutex);
    return lookup(db, folder, file_name);
}

}  // namespace kzo::window
