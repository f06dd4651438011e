#pragma once
// Links copied anywhere on the desktop, offered for download as if the browser had handed them over. The
// window's clipboard watcher leaves each newly copied text here once; a text is offered only when it is one
// link the settings take: a web address (http, https, ftp, ftps, ftpes) of a captured file type, or a
// magnet link. Anything else is dropped without a trace: nothing of a copied text is logged or kept.

#include <string>

#include "app/core/view/links/clipboard_link.hpp"

namespace kzo::app {

struct LinkParts;

// Hands the link in as a browser hand-off without details would arrive.
void offer_clipboard_link(const LinkParts& links, std::string link);

}  // namespace kzo::app
