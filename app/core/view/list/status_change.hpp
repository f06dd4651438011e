#pragma once
// A status that code settling a download's record decided on, for its owner to set through the list's
// set_status once the record's edit is over: the list alone changes a status.

#include <string>

#include "model/item.hpp"

namespace kzo::app {

struct StatusChange {
    model::DownloadStatus status = model::DownloadStatus::Queued;
    std::string why;
    bool operator==(const StatusChange&) const = default;
};

}  // namespace kzo::app
