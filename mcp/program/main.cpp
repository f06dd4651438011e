// kivodownloadmanager-mcp: the MCP server an AI assistant starts to drive the running program.
#include <unistd.h>

#include <string>
#include <vector>

#include "mcp/serve.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = kzo::mcp::mcp_main(args);
    // The input thread may still sit in a read nobody will answer: leave without waiting for it.
    ::_exit(status);
}
