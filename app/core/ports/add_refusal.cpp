#include "app/core/ports/add_refusal.hpp"

#include <string_view>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {
namespace {

std::string_view source(AddRefusalKind kind) {
    switch (kind) {
        case AddRefusalKind::Busy:
            return "This torrent is busy. Wait for its current operation to finish before adding it again.";
        case AddRefusalKind::Claimed:
            return "Another download already claims {file}. Choose a different destination.";
        case AddRefusalKind::AlreadyListed:
            return "This torrent is already in the download list";
        case AddRefusalKind::NoSession:
            return "This program has no torrent session.";
    }
    return {};
}

// `words` gives a source text its wording: as it is for the log, translated where shown; a shown path is
// isolated so a right-to-left language does not reorder it.
template <class Words>
std::string worded(const AddRefusal& refusal, Words words, bool shown) {
    const std::string_view pattern = words(source(refusal.kind));
    if (refusal.kind != AddRefusalKind::Claimed) return std::string(pattern);
    const std::string file = shown ? i18n::isolate_text(U'\u2068', refusal.file) : refusal.file;
    return i18n::format_named(pattern, {{"file", file}});
}

}  // namespace

std::string add_refusal_text(const AddRefusal& refusal) {
    return worded(
        refusal, [](std::string_view text) { return i18n::translate(text); }, true);
}

std::string add_refusal_log_text(const AddRefusal& refusal) {
    return worded(
        refusal, [](std::string_view text) { return text; }, false);
}

}  // namespace kzo::app
