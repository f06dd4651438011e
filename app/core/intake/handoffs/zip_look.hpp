#pragma once
// The two reads of a ZIP's table of contents on its server, by byte ranges before anything is downloaded,
// each a task on the shared runtime with the options the download would go with (its proxy, DNS, adapter,
// login and the certificates the user let through): the window's cheap look, which uses only the archive's
// last bytes its first read brings, and the preview's read, which fetches whatever further ranges it needs.
// Each task only fills its slot and asks for a repaint.

#include <memory>

#include "app/core/intake/handoffs/file_info_links.hpp"
#include "app/core/view/links/zip_pick.hpp"
#include "app/core/view/links/zip_read_ask.hpp"

namespace kzo::app {

// The window's look; a failure is logged "zip preview: no look inside: " and stored as itself.
std::shared_ptr<ZipLookSlot> look_inside_zip(const Reach& reach, const SettingsDoor& settings,
                                             const platform::Clock& clock, DebridPort& debrid,
                                             const std::shared_ptr<AppFace>& face, const ZipReadAsk& ask);

// The preview's read; a failure is logged "zip preview: the table couldn't be read: " and stored as the
// user's text.
std::shared_ptr<ZipListingSlot> read_zip_preview(const Reach& reach, const SettingsDoor& settings,
                                                 const platform::Clock& clock, DebridPort& debrid,
                                                 const std::shared_ptr<AppFace>& face, const ZipReadAsk& ask);

}  // namespace kzo::app
