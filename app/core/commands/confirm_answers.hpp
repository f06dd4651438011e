#pragma once
// What the user's answer to a pending confirmation does: the deletion of downloads, downloading one again
// from the start, and the deletion of a queue. Each answer takes its question out of the command state
// first, so a question is never answered twice; No (or a closed window) only drops it.

#include "app/core/commands/command_context.hpp"

namespace kzo::app {

// Yes removes the question's downloads (a running one once its run has ended), with their files when its
// tick is set; true when the question is to be asked no more (the user ticked "Don't show this dialog
// again" and said Yes), which the caller turns into the settings change.
bool answer_delete_confirmation(const Store& store, const model::Settings& settings, const CorePorts& ports,
                                const Tell& tell, bool yes);

// Yes starts the download again from its first byte.
void answer_redownload_confirmation(const Starter& st, const Tell& tell, bool yes);

// Yes stops the queue when it runs and deletes it; its downloads stay in the list. The program's own two
// queues, and an index no longer in the list, are never deleted. Gives the index of the queue deleted.
std::optional<std::size_t> answer_delete_queue_confirmation(const Store& store, bool yes);

// Yes deletes the category (General and Torrents are never deleted): with the choice to remove its
// downloads, those not running leave the list, their files kept; every download still in it moves to
// General. No file on the disk is touched. Gives the category deleted.
std::optional<model::CategoryKind> answer_delete_category_confirmation(const Store& store,
                                                                       const SettingsDoor& settings,
                                                                       const CorePorts& ports,
                                                                       const Tell& tell, bool yes);

}  // namespace kzo::app
