/*
 * Picks small facts out of helper output: the media hosts that name mirrors, a short label for a
 * format and ffmpeg's encoder names. The functions share no state, and input of an unexpected
 * shape is skipped or labelled "?".
 */
#include "tools/runs/format_labels.hpp"

#include <sstream>

#include "engine/net/addresses/url.hpp"
#include "tools/runs/service_hosts.hpp"

namespace kzo::tools {

namespace {

// Compares the whole key up to "=": "mn" is found in "a=1&mn=x" and as a bare "mn", but not in
// "mnx=1".
bool has_query_key(const std::string& query, std::string_view key) {
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        std::string_view pair =
            std::string_view(query).substr(start, amp == std::string::npos ? amp : amp - start);
        if (pair.substr(0, pair.find('=')) == key) return true;
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return false;
}

void visit(const json::Value& value, const std::string& domain, std::set<std::string>& hosts) {
    if (const std::string* s = value.if_string()) {
        auto url = net::Url::parse(*s);
        // The dot before the domain lets only its subdomains match, neither the bare domain nor a
        // longer name that merely ends in the same letters.
        if (url && url->host().ends_with("." + domain) && url->query() && has_query_key(*url->query(), "mn"))
            hosts.insert(url->host());
    } else if (const json::Elements* items = value.if_array()) {
        for (const json::Value& v : *items) visit(v, domain, hosts);
    } else if (const json::Members* members = value.if_object()) {
        for (const json::Member& m : *members) visit(m.value, domain, hosts);
    }
}

}  // namespace

void hosts_with_mirrors(const json::Value& value, std::set<std::string>& hosts) {
    visit(value, video_service_names().media_domain, hosts);
}

std::string format_label(const json::Value& format) {
    if (!format.is_object()) return "?";
    const json::Value* id_value = format.find("format_id");
    std::string id = id_value && id_value->is_string() ? *id_value->if_string() : "?";
    // The height is asked first: id "137" with height 1080 gives "137 (1080p)". A height that is
    // null or not a whole number falls through to the audio test.
    const json::Value* height = format.find("height");
    if (height && height->if_u64()) return id + " (" + std::to_string(*height->if_u64()) + "p)";
    const json::Value* vcodec = format.find("vcodec");
    if (vcodec && vcodec->is_string() && *vcodec->if_string() == "none") return id + " (audio)";
    return id;
}

std::vector<std::string> encoder_names(std::string_view listing) {
    std::vector<std::string> names;
    bool started = false;
    std::istringstream lines{std::string(listing)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second;
        words >> first;
        if (!started) {
            // The legend above the dashes has lines like "V..... = Video", which would pass the
            // test below and yield "=" as a name, so nothing is read before them.
            started = first.starts_with("------");
            continue;
        }
        // A row starts with six flag characters, the first giving the kind (video, audio or
        // subtitle): "V....D libx264" yields "libx264".
        if (first.size() != 6 || (first[0] != 'V' && first[0] != 'A' && first[0] != 'S')) continue;
        if (words >> second) names.push_back(second);
    }
    return names;
}

}  // namespace kzo::tools
