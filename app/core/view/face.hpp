#pragma once
// The ports the window stands on: the face the core tells, how the program started, the windows the core
// asks for, the consents and notices it hands over and the torrent tabs' records.

#include "app/core/ports/add_refusal.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/consent_queue.hpp"
#include "app/core/ports/io_error_notice.hpp"
#include "app/core/ports/start_mode.hpp"
#include "app/core/ports/torrent_tabs.hpp"
#include "app/core/ports/window_request.hpp"
