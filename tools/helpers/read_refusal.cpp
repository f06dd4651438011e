#include "tools/helpers/read_refusal.hpp"

#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {
std::string quoted_key(const std::string& key) {
    return "\"" + key + "\"";
}
}  // namespace

std::string read_refusal_text(const ReadRefusal& r) {
    using K = ReadRefusal::Kind;
    switch (r.kind) {
        case K::Json:
            return r.json ? r.json->text() : std::string();
        case K::NotA:
            return (r.field ? quoted_key(r.subject) : r.subject) + " is not " + r.detail;
        case K::Duplicate:
            return "duplicate field " + quoted_key(r.subject);
        case K::Two:
            return "two " + r.subject;
        case K::Lacks:
            return r.subject + " has no " + quoted_key(r.detail);
        case K::Missing:
            return "no " + r.subject;
        case K::Bad:
            return r.subject + " " + platform::debug_quoted(r.detail);
        case K::Foreign:
            return "not " + r.subject;
    }
    return {};
}

}  // namespace kzo::tools
