/*
 * Hands over a progress window's waiting requests one per call, in a fixed order of precedence.
 */
#include "app/core/view/commands/progress_window.hpp"

#include <utility>

namespace kzo::app {

using Kind = ProgressActionKind;

ProgressAction take_progress_request(ProgressWindowState& w) {
    ProgressAction a;
    // std::exchange empties the slot as it reads it, so no request is carried out twice. Later
    // branches are not evaluated, so their requests wait for another call.
    if (auto limit = std::exchange(w.limit_request, std::nullopt)) {
        a.kind = Kind::SetLimit;
        a.limit = *limit;
    } else if (auto upload = std::exchange(w.upload_request, std::nullopt)) {
        a.kind = Kind::SetUploadLimit;
        a.upload = *upload;
    } else if (auto files = std::exchange(w.file_choice, std::nullopt)) {
        a.kind = Kind::FileChoice;
        a.files = std::move(*files);
    } else if (auto name = std::exchange(w.rename_request, std::nullopt)) {
        a.kind = Kind::SetRenameOnComplete;
        a.rename = std::move(*name);
    }
    return a;
}

}  // namespace kzo::app
