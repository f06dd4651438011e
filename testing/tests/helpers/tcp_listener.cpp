// A stand-in server for the harness's own tests: listens on 127.0.0.1:<port> and accepts forever.
//   tcp_listener <port> [--delay-ms N] [--ignore-term] [--fork-child]
// --delay-ms waits before listening, --ignore-term makes SIGTERM do nothing (so only SIGKILL stops it),
// --fork-child leaves a second process in the group, as servers with workers do.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tcp_listener <port> [--delay-ms N] [--ignore-term] [--fork-child]\n");
        return 2;
    }
    int port = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--delay-ms" && i + 1 < argc) {
            ::usleep(static_cast<useconds_t>(std::atoi(argv[++i])) * 1000);
        } else if (arg == "--ignore-term") {
            ::signal(SIGTERM, SIG_IGN);
        } else if (arg == "--fork-child") {
            if (::fork() == 0) {
                for (;;) ::pause();
            }
        }
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "cannot listen on %d: %s\n", port, std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "listening on %d\n", port);
    for (;;) {
        int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) ::close(c);
    }
}
