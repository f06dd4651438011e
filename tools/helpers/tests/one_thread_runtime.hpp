#pragma once
// Tests of the helper jobs run each task on a runtime of one thread made for it; what the test builds while
// the runtime is there (a job's context) finds it in `runtime_`.

#include <gtest/gtest.h>

#include <utility>

#include "platform/runtime/runtime.hpp"

namespace kzo::tools::test {

class OneThreadRuntime : public ::testing::Test {
  protected:
    // What `run` gives with the runtime, made for the call, in `runtime_`.
    template <class Run>
    auto with_runtime(Run run) {
        platform::RuntimeOptions options;
        options.threads = 1;
        platform::Runtime runtime(options);
        runtime_ = &runtime;
        auto out = run(runtime);
        runtime_ = nullptr;
        return out;
    }
    // The task's result; a task that threw fails the test.
    template <class T>
    T on_runtime(asio::awaitable<T> task) {
        return with_runtime([&](platform::Runtime& runtime) {
            auto out = runtime.run_on_this_thread(std::move(task));
            EXPECT_TRUE(out);
            return std::move(*out);
        });
    }

    platform::Runtime* runtime_ = nullptr;
};

}  // namespace kzo::tools::test
