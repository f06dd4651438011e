#pragma once
// The ports the core calls on, one per component, composed here: the wiring fills each with the component
// that serves it (app/core/program for the programs), a test with a fake. Each is never null; a port the
// program does not serve is its do-nothing base. A component may serve several ports from one object.

#include <memory>

#include "app/core/ports/cnl_port.hpp"
#include "app/core/ports/core_views.hpp"
#include "app/core/ports/debrid_port.hpp"
#include "app/core/ports/desktop_port.hpp"
#include "app/core/ports/helper_port.hpp"
#include "app/core/ports/place_port.hpp"
#include "app/core/ports/remote_port.hpp"
#include "app/core/ports/rss_port.hpp"
#include "app/core/ports/system_port.hpp"
#include "app/core/ports/torrent_port.hpp"
#include "app/core/ports/update_port.hpp"

namespace kzo::app {

struct CorePorts {
    std::shared_ptr<TorrentPort> torrents = std::make_shared<TorrentPort>();
    std::shared_ptr<RssPort> rss = std::make_shared<RssPort>();
    std::shared_ptr<DebridPort> debrid = std::make_shared<DebridPort>();
    std::shared_ptr<HelperRunPort> helpers = std::make_shared<HelperRunPort>();
    std::shared_ptr<UpdatePort> updates = std::make_shared<UpdatePort>();
    std::shared_ptr<PlacePort> places = std::make_shared<PlacePort>();
    std::shared_ptr<DesktopPort> desktop = std::make_shared<DesktopPort>();
    std::shared_ptr<RemotePort> remote = std::make_shared<RemotePort>();
    std::shared_ptr<ClickNLoadPort> cnl = std::make_shared<ClickNLoadPort>();
    std::shared_ptr<SystemPort> system = std::make_shared<SystemPort>();
    std::shared_ptr<CoreViews> views;  // the core's own, set by the core
};

}  // namespace kzo::app
