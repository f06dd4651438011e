#pragma once
// The ports a test replaces, composed into the core's: each fake the test names takes its port's place, the
// others stay the defaults and the core's own views. Handed to build_app_state as its services, or put into
// a built core's ports by the accessors below on first use. A fake is made when it is first named and lives
// as long as the core holds it.

#include <memory>

#include "app/core/app_core.hpp"
#include "app/core/core_services.hpp"
#include "app/core/tests/fakes/fake_cnl_port.hpp"
#include "app/core/tests/fakes/fake_core_views.hpp"
#include "app/core/tests/fakes/fake_debrid_port.hpp"
#include "app/core/tests/fakes/fake_desktop_port.hpp"
#include "app/core/tests/fakes/fake_helper_port.hpp"
#include "app/core/tests/fakes/fake_place_port.hpp"
#include "app/core/tests/fakes/fake_remote_port.hpp"
#include "app/core/tests/fakes/fake_rss_port.hpp"
#include "app/core/tests/fakes/fake_system_port.hpp"
#include "app/core/tests/fakes/fake_torrent_port.hpp"
#include "app/core/tests/fakes/fake_update_port.hpp"

namespace kzo::app::testing {

class FakePorts final : public CoreServices {
  public:
    FakeTorrentPort& torrents() { return made(torrents_); }
    FakeRssPort& rss() { return made(rss_); }
    FakeDebridPort& debrid() { return made(debrid_); }
    FakeHelperRunPort& helpers() { return made(helpers_); }
    FakeUpdatePort& updates() { return made(updates_); }
    FakePlacePort& places() { return made(places_); }
    FakeDesktopPort& desktop() { return made(desktop_); }
    FakeRemotePort& remote() { return made(remote_); }
    FakeClickNLoadPort& cnl() { return made(cnl_); }
    FakeSystemPort& system() { return made(system_); }
    FakeCoreViews& views() { return made(views_); }

    void fill_ports(const CoreParts& /*core*/, CorePorts& ports) override { put(ports); }
    // The fakes named so far put into `ports`; the fake views fall back to the views they replace.
    void put(CorePorts& ports) const {
        put_one(ports.torrents, torrents_);
        put_one(ports.rss, rss_);
        put_one(ports.debrid, debrid_);
        put_one(ports.helpers, helpers_);
        put_one(ports.updates, updates_);
        put_one(ports.places, places_);
        put_one(ports.desktop, desktop_);
        put_one(ports.remote, remote_);
        put_one(ports.cnl, cnl_);
        put_one(ports.system, system_);
        if (views_ && ports.views != views_) {
            views_->own = ports.views;
            ports.views = views_;
        }
    }

  private:
    template <class Fake>
    static Fake& made(std::shared_ptr<Fake>& fake) {
        if (!fake) fake = std::make_shared<Fake>();
        return *fake;
    }
    template <class Port, class Fake>
    static void put_one(std::shared_ptr<Port>& port, const std::shared_ptr<Fake>& fake) {
        if (fake) port = fake;
    }

    std::shared_ptr<FakeTorrentPort> torrents_;
    std::shared_ptr<FakeRssPort> rss_;
    std::shared_ptr<FakeDebridPort> debrid_;
    std::shared_ptr<FakeHelperRunPort> helpers_;
    std::shared_ptr<FakeUpdatePort> updates_;
    std::shared_ptr<FakePlacePort> places_;
    std::shared_ptr<FakeDesktopPort> desktop_;
    std::shared_ptr<FakeRemotePort> remote_;
    std::shared_ptr<FakeClickNLoadPort> cnl_;
    std::shared_ptr<FakeSystemPort> system_;
    std::shared_ptr<FakeCoreViews> views_;
};

// One fake in the core's ports, from the first call on: the fake already in its port (put there by the
// services it was built with, or by an earlier call), else a new one in the port's place. The other ports
// stay as they are.
template <class Fake, class Port>
Fake& fake_in(std::shared_ptr<Port>& port) {
    if (auto* fake = dynamic_cast<Fake*>(port.get())) return *fake;
    auto fake = std::make_shared<Fake>();
    port = fake;
    return *fake;
}
inline FakeTorrentPort& fake_torrents(CorePorts& ports) {
    return fake_in<FakeTorrentPort>(ports.torrents);
}
inline FakeRssPort& fake_rss(CorePorts& ports) {
    return fake_in<FakeRssPort>(ports.rss);
}
inline FakeDebridPort& fake_debrid(CorePorts& ports) {
    return fake_in<FakeDebridPort>(ports.debrid);
}
inline FakeHelperRunPort& fake_helpers(CorePorts& ports) {
    return fake_in<FakeHelperRunPort>(ports.helpers);
}
inline FakeUpdatePort& fake_updates(CorePorts& ports) {
    return fake_in<FakeUpdatePort>(ports.updates);
}
inline FakePlacePort& fake_places(CorePorts& ports) {
    return fake_in<FakePlacePort>(ports.places);
}
inline FakeDesktopPort& fake_desktop(CorePorts& ports) {
    return fake_in<FakeDesktopPort>(ports.desktop);
}
inline FakeRemotePort& fake_remote(CorePorts& ports) {
    return fake_in<FakeRemotePort>(ports.remote);
}
inline FakeClickNLoadPort& fake_cnl(CorePorts& ports) {
    return fake_in<FakeClickNLoadPort>(ports.cnl);
}
inline FakeSystemPort& fake_system(CorePorts& ports) {
    return fake_in<FakeSystemPort>(ports.system);
}
// The fake views fall back to the views they replace.
inline FakeCoreViews& fake_views(CorePorts& ports) {
    const std::shared_ptr<CoreViews> before = ports.views;
    FakeCoreViews& fake = fake_in<FakeCoreViews>(ports.views);
    if (ports.views != before) fake.own = before;
    return fake;
}

}  // namespace kzo::app::testing
