// The receive buffer asked for the engine's peer sockets, and the session that carries it.
#include <gtest/gtest.h>

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include "testing/temp_dir.hpp"
#include "torrent/peer_buffers.hpp"
#include "torrent/session.hpp"
#include "torrent/session_state.hpp"
#include "torrent/tests/session_options.hpp"

namespace kzo::torrent {
namespace {

TEST(PeerBuffers, TheBigBufferIsAskedOnlyWhereTheKernelGrantsItWhole) {
    struct Case {
        std::optional<std::uint64_t> limit;
        std::uint32_t asked;
    };
    const Case cases[] = {
        {std::nullopt, 0},            // unreadable: the kernel's defaults
        {212992, 0},                  // the kernel's usual limit: TCP keeps its own growth
        {kPeerReceiveBuffer - 1, 0},  // one byte short
        {kPeerReceiveBuffer, kPeerReceiveBuffer},
        {std::uint64_t{64} << 20, kPeerReceiveBuffer},
    };
    for (const auto& c : cases) EXPECT_EQ(peer_receive_buffer(c.limit), c.asked) << c.limit.value_or(0);
}

TEST(PeerBuffers, TheSessionsEngineAsksForTheBufferThisKernelAllows) {
    kzo::testing::TempDir dir;
    auto session = start_session(testing::test_session_options(dir.path() / "torrents"));
    ASSERT_TRUE(session) << describe(session.error());
    EXPECT_EQ((*session)->engine->get_settings().get_int(lt::settings_pack::recv_socket_buffer_size),
              static_cast<int>(peer_receive_buffer(kernel_receive_buffer_limit())));
    shutdown_torrent_session(**session);
}

}  // namespace
}  // namespace kzo::torrent
