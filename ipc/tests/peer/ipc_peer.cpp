// A small program for the IPC tests: holds the instance lock, prints the data folder, or serves the
// IPC with a scripted consumer, each in a process of its own.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "ipc/data_folder.hpp"
#include "ipc/instance_lock.hpp"
#include "ipc/server.hpp"

using namespace kzo;

namespace {

// Blocks until the test closes our standard input.
void wait_for_stdin_eof() {
    // The lines themselves don't matter; only the end of the input lets the caller go on.
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
}

int serve(const char* endpoint_file, const char* answer) {
    auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
    auto listener = ipc::IpcListener::start(std::move(tx), nullptr, {std::filesystem::path(endpoint_file)});
    if (!listener) {
        std::fprintf(stderr, "serve: %s\n", listener.error().text.c_str());
        return 1;
    }
    // The test learns the port from this line. Stdout is a pipe here and therefore buffered, so
    // without the flush the line would not arrive while the server runs.
    std::printf("listening %u\n", (*listener)->port());
    std::fflush(stdout);
    std::thread consumer([&rx, answer] {
        for (;;) {
            auto [status, item] = rx.recv_for(std::chrono::milliseconds(50));
            // The only way out of the loop, so this thread runs until the sending side of the
            // channel is gone.
            if (status == platform::RecvStatus::Disconnected) return;
            if (!item) continue;
            // An item with a reply channel is waiting for an answer and gets the scripted one. Any
            // other is printed as a hand-over, with "-" when it has no url.
            if (item->reply) {
                item->reply->send(answer);
            } else {
                std::printf("handover %s\n", item->request.url.value_or("-").c_str());
                std::fflush(stdout);
            }
        }
    });
    wait_for_stdin_eof();
    (*listener)->stop();
    // Destroys the listener, which was given the sender, before the join; the consumer returns
    // only once the channel is disconnected.
    listener->reset();
    consumer.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
        // The lock lives until main returns, so it is held for as long as the wait below lasts.
        auto lock = ipc::lock_folder(argv[2]);
        std::printf(lock ? "locked\n" : "busy\n");
        std::fflush(stdout);
        // A refused peer exits at once, also with status 0, so callers must go by the printed
        // word.
        if (lock) wait_for_stdin_eof();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "lock-data-folder") == 0) {
        auto lock = ipc::lock_data_folder();
        std::printf(lock ? "locked\n" : "busy\n");
        std::fflush(stdout);
        if (lock) wait_for_stdin_eof();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "data-folder") == 0) {
        auto folder = ipc::data_folder();
        std::printf("%s\n", folder ? folder->c_str() : "none");
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) return serve(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: kzo_ipc_peer lock DIR | lock-data-folder | data-folder | serve FILE ANSWER\n");
    return 2;
}
