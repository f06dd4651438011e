#pragma once
// A client of the debrid services that goes to our TLS fake of them, trusting the fake's test authority,
// and waits on a fake clock.

#include <memory>

#include "debrid/lib/frame.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "testing/fake_debrid/fake_debrid.hpp"

namespace kzo::debrid::test {

inline std::shared_ptr<DebridClient> fake_services_client(const testing::FakeDebrid& fake,
                                                          platform::FakeClock& clock, FakeSleeps& sleeps) {
    engine::DownloadOptions options;
    options.connection.ca_file = fake.ca_file().string();
    return build_debrid_client(endpoints_below(fake.base()), options, clock, sleeps.sleeper());
}

}  // namespace kzo::debrid::test
