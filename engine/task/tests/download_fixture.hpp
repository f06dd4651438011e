#pragma once
// The fixture the whole-download tests share: a runtime and a temporary folder, and for the HTTP ones a
// test server on loopback.

#include <gtest/gtest.h>

#include <memory>

#include "engine/task/tests/download_support.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine::test {

class DownloadFixture : public ::testing::Test {
  protected:
    platform::Runtime runtime{"download-test", 2};
    testing::TempDir dir{"download"};
};

class ServedDownloadTest : public DownloadFixture {
  protected:
    void SetUp() override {
        auto started = testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
    }

    std::unique_ptr<testing::HttpTestServer> server;
};

}  // namespace kzo::engine::test
