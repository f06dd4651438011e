/*
 * Builds refusals and turns a HostAnswer into one JSON object. write_host_answer walks the record
 * in its declared order with a single json::Writer: `ok` is written whether true or false, and the
 * member helpers add a key only when their optional holds a value. Failures gather in the writer
 * and are looked at once, at the end.
 */
#include "nmhost/answer.hpp"

#include "json/codec.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace kzo::nmhost {

HostAnswer refusal(std::string error, std::string why) {
    HostAnswer a;
    // `ok` keeps its default of false, which is what makes this a refusal.
    a.error = std::move(error);
    a.why = std::move(why);
    return a;
}

namespace {

void text_member(json::Writer& w, std::string_view key, const std::optional<std::string>& v) {
    if (!v) return;
    w.key(key);
    w.string_value(*v);
}
void bool_member(json::Writer& w, std::string_view key, std::optional<bool> v) {
    if (!v) return;
    w.key(key);
    w.bool_value(*v);
}
void number_member(json::Writer& w, std::string_view key, std::optional<std::uint64_t> v) {
    if (!v) return;
    w.key(key);
    w.unsigned_value(*v);
}

}  // namespace

std::string write_host_answer(const HostAnswer& a) {
    json::Writer w;
    w.begin_object();
    w.key("ok");
    w.bool_value(a.ok);
    text_member(w, "error", a.error);
    text_member(w, "why", a.why);
    text_member(w, "version", a.version);
    text_member(w, "types", a.types);
    bool_member(w, "capture", a.capture);
    text_member(w, "excludedSites", a.excluded_sites);
    if (a.excluded_addresses) {
        w.key("excludedAddresses");
        json::write(*a.excluded_addresses, w);
    }
    bool_member(w, "opened", a.opened);
    number_member(w, "minKb", a.min_kb);
    text_member(w, "captureOff", a.capture_off);
    bool_member(w, "torrents", a.torrents);
    text_member(w, "declined", a.declined);
    bool_member(w, "videoLookup", a.video_lookup);
    if (a.lookup) {
        w.key("lookup");
        // The lookup answer comes as text from its own writer; it is parsed back so that it nests
        // as an object, not as a quoted string. Text that doesn't parse fails the whole answer.
        auto lookup = json::parse(ipc::write_video_lookup_answer(*a.lookup));
        if (lookup)
            w.value(*lookup);
        else
            w.fail(lookup.error());
    }
    bool_member(w, "compact", a.compact);
    bool_member(w, "full", a.full);
    if (a.scale) number_member(w, "scale", *a.scale);
    if (a.recent) {
        w.key("recent");
        json::write(*a.recent, w);
    }
    if (a.act) {
        w.key("act");
        json::write(*a.act, w);
    }
    text_member(w, "appState", a.app_state);
    w.end_object();
    // A fixed text that needs no writer, so a failed answer still goes out as one complete object.
    if (w.failed()) return R"({"ok":false,"error":"an answer that cannot be written","why":"refused"})";
    return w.take_text();
}

}  // namespace kzo::nmhost
