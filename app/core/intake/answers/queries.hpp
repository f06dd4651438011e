#pragma once
// The one-line answers to queries of the automation API, the command line and paired phones: which member
// of the request picks which handler, behind the remote-control and automation switches.

#include <string>

#include "ipc/answers.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

struct DownloadFolders;
struct LinkParts;
struct IntakeState;
struct Reach;
struct SettingsDoor;
struct Store;

// The answer line of one query.
std::string answer_query(const LinkParts& links, ipc::IpcRequest request);

// Every download, queue and category, the total speed and the last measured free space.
ipc::ListAnswer list_answer(IntakeState& intake, const Store& store, const Reach& reach,
                            const SettingsDoor& settings, const DownloadFolders& folders, bool from_remote);

// "Some(\"text\")" with the text escaped, or "None".
std::string debug_notation(const std::optional<std::string>& text);

}  // namespace kzo::app
