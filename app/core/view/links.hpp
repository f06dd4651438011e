#pragma once
// The links the windows show before they are downloads: a login typed or found for a site and a link
// waiting for the user's answer (a handed-in download that duplicates a listed one among them), with the
// Download File Info window's file rules and save-folder check, Add URL's address rules and history, the
// intake's small decisions on a handed-in text, the Link grabber's links and packages, the link a copied text
// offers, and the certificate questions.

#include "app/core/view/links/batch_clipboard.hpp"
#include "app/core/view/links/batch_window.hpp"
#include "app/core/view/links/clipboard_link.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "app/core/view/links/duplicate_state.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/links/file_info_records.hpp"
#include "app/core/view/links/file_info_rules.hpp"
#include "app/core/view/links/link_advice.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "app/core/view/links/links.hpp"
#include "app/core/view/links/packages.hpp"
#include "app/core/view/links/save_folder_check.hpp"
#include "app/core/view/links/waiting_link.hpp"
#include "app/core/view/links/zip_pick.hpp"
#include "app/core/view/links/zip_read_ask.hpp"
