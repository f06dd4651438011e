// kivodownloadmanager-pac: runs one proxy auto-config script for one address and answers on its standard
// input/output, which the parent made one socket. The script gets no I/O but the two natives, whose
// questions go back to the parent (so lookups follow the user's DNS choice). The parent owns the deadline
// and kills this process when it passes; memory is capped here by the allocator and by rlimits.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <duktape.h>

#include "engine/net/proxy/pac_frame.hpp"
#include "engine/net/proxy/pac_prelude.hpp"
#include "platform/runtime/version.hpp"

namespace {

using kzo::net::FrameReader;
using kzo::net::write_frame;

// What --help prints: the manual page is made from it.
constexpr const char* kHelp = R"(Usage: kivodownloadmanager-pac [--version]

The proxy auto-config runner of Kivo Download Manager. Where the proxy settings name a proxy auto-config
(PAC) script, the program starts this one for each address to choose a proxy for: it runs the script's
FindProxyForURL in a process of its own, where the script reaches no file and no network and has at most
32 MiB of memory, and answers the proxy to use to its parent over its standard input and output. The
script's host name look-ups go back to the program, so they follow its DNS settings. It is not run by hand.

Options:
  --version      print the version
  --help         print this help
)";

constexpr std::size_t kHeapLimit = 32u * 1024u * 1024u;
constexpr std::size_t kMaxInput = 4u * 1024u * 1024u;
constexpr int kIn = 0;
constexpr int kOut = 1;

struct Heap {
    std::size_t used = 0;
    bool refused = false;
};

// Each block carries its size in front, so the total stays exact across realloc and free.
struct alignas(std::max_align_t) BlockHead {
    std::size_t size;
};

void* heap_alloc(void* udata, duk_size_t size) {
    auto* heap = static_cast<Heap*>(udata);
    if (size == 0) return nullptr;
    if (size > kHeapLimit - heap->used) {
        heap->refused = true;
        return nullptr;
    }
    auto* block = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + size));
    if (block == nullptr) {
        heap->refused = true;
        return nullptr;
    }
    block->size = size;
    heap->used += size;
    return block + 1;
}

void heap_free(void* udata, void* ptr) {
    if (ptr == nullptr) return;
    auto* heap = static_cast<Heap*>(udata);
    auto* block = static_cast<BlockHead*>(ptr) - 1;
    heap->used -= block->size;
    std::free(block);
}

void* heap_realloc(void* udata, void* ptr, duk_size_t size) {
    auto* heap = static_cast<Heap*>(udata);
    if (ptr == nullptr) return heap_alloc(udata, size);
    if (size == 0) {
        heap_free(udata, ptr);
        return nullptr;
    }
    auto* block = static_cast<BlockHead*>(ptr) - 1;
    const std::size_t old = block->size;
    if (size > old && size - old > kHeapLimit - heap->used) {
        heap->refused = true;
        return nullptr;
    }
    auto* grown = static_cast<BlockHead*>(std::realloc(block, sizeof(BlockHead) + size));
    if (grown == nullptr) {
        heap->refused = true;
        return nullptr;
    }
    grown->size = size;
    heap->used = heap->used - old + size;
    return grown + 1;
}

[[noreturn]] void heap_fatal(void* udata, const char* message) {
    const auto* heap = static_cast<Heap*>(udata);
    write_frame(kOut, heap != nullptr && heap->refused ? kzo::net::kFrameNoMemory : kzo::net::kFrameFailed,
                message != nullptr ? message : "fatal script engine error");
    _exit(3);
}

// Process-wide: the runner is a process of its own, and the script engine's callbacks take no context.
FrameReader* g_reader = nullptr;
std::string g_my_ip;
std::string g_my_ips;

// Asks the parent; a broken link ends the run (the parent has given up on it).
std::string ask_parent(std::string_view kind, std::string_view host) {
    std::string payload(kind);
    payload.append(" ").append(host);
    if (!write_frame(kOut, kzo::net::kFrameLookup, payload)) _exit(4);
    auto answer = g_reader->next();
    if (!answer || answer->tag != kzo::net::kFrameLookupAnswer) _exit(4);
    return std::move(answer->payload);
}

duk_ret_t native_resolve(duk_context* ctx) {
    std::string host;
    if (duk_get_top(ctx) > 0 && !duk_is_undefined(ctx, 0)) host = duk_safe_to_string(ctx, 0);
    const bool all = duk_get_top(ctx) > 1 && duk_to_boolean(ctx, 1) != 0;
    const auto answer = ask_parent(all ? "*" : "4", host);
    duk_push_lstring(ctx, answer.data(), answer.size());
    return 1;
}

duk_ret_t native_my_ip(duk_context* ctx) {
    const bool all = duk_get_top(ctx) > 0 && duk_to_boolean(ctx, 0) != 0;
    const auto& text = all ? g_my_ips : g_my_ip;
    duk_push_lstring(ctx, text.data(), text.size());
    return 1;
}

// Evaluates a program as global code; false (with the message on the stack) when it threw.
bool run_program(duk_context* ctx, std::string_view source, const char* name) {
    duk_push_string(ctx, name);
    if (duk_pcompile_lstring_filename(ctx, 0, source.data(), source.size()) != 0) return false;
    if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) return false;
    duk_pop(ctx);
    return true;
}

void limit_process() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const auto set = [](int resource, rlim_t value) {
        const rlimit limit{value, value};
        ::setrlimit(resource, &limit);
    };
    set(RLIMIT_CPU, 40);  // beyond the parent's longest deadline
    set(RLIMIT_FSIZE, 0);
    set(RLIMIT_CORE, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory needs far more address space than the script ever may.
    set(RLIMIT_AS, 512u * 1024u * 1024u);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Its parent speaks to it in frames; a person asking gets the version like from every program.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kivodownloadmanager-pac %s\n", kzo::kVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    limit_process();
    FrameReader reader(kIn, kMaxInput);
    g_reader = &reader;

    std::string script;
    std::string address;
    std::string host;
    std::string clock;
    while (true) {
        auto frame = reader.next();
        if (!frame) return 2;
        if (frame->tag == kzo::net::kFrameGo) break;
        if (frame->tag == kzo::net::kFrameScript)
            script = std::move(frame->payload);
        else if (frame->tag == kzo::net::kFrameAddress)
            address = std::move(frame->payload);
        else if (frame->tag == kzo::net::kFrameHost)
            host = std::move(frame->payload);
        else if (frame->tag == kzo::net::kFrameClock)
            clock = std::move(frame->payload);
        else if (frame->tag == kzo::net::kFrameMyIp) {
            g_my_ips = std::move(frame->payload);
            g_my_ip = g_my_ips.substr(0, g_my_ips.find(';'));
        }
    }
    // The time-zone file is read now: nothing more can be opened from here on.
    ::tzset();
    const rlimit no_files{3, 3};
    ::setrlimit(RLIMIT_NOFILE, &no_files);

    Heap heap;
    duk_context* ctx = duk_create_heap(heap_alloc, heap_realloc, heap_free, &heap, heap_fatal);
    if (ctx == nullptr) {
        write_frame(kOut, kzo::net::kFrameNoMemory, "the script engine could not start");
        return 3;
    }
    duk_push_c_function(ctx, native_resolve, DUK_VARARGS);
    duk_put_global_string(ctx, "__kzoResolve");
    duk_push_c_function(ctx, native_my_ip, DUK_VARARGS);
    duk_put_global_string(ctx, "__kzoMyIp");
    if (!clock.empty()) {
        duk_push_number(ctx, std::strtod(clock.c_str(), nullptr));
        duk_put_global_string(ctx, "__kzoClock");
    }

    const auto fail = [&](std::string_view fallback) {
        std::string message = duk_get_top(ctx) > 0 ? duk_safe_to_string(ctx, -1) : std::string(fallback);
        write_frame(kOut, heap.refused ? kzo::net::kFrameNoMemory : kzo::net::kFrameFailed, message);
        duk_destroy_heap(ctx);
        return 1;
    };

    if (!run_program(ctx, kzo::net::pac_prelude(), "prelude")) return fail("the prelude failed");
    if (!run_program(ctx, script, "script")) return fail("the script failed");
    duk_get_global_string(ctx, "FindProxyForURL");
    if (!duk_is_function(ctx, -1)) {
        write_frame(kOut, kzo::net::kFrameNoEntry, "the script has no FindProxyForURL");
        duk_destroy_heap(ctx);
        return 1;
    }
    duk_push_lstring(ctx, address.data(), address.size());
    duk_push_lstring(ctx, host.data(), host.size());
    if (duk_pcall(ctx, 2) != DUK_EXEC_SUCCESS) return fail("FindProxyForURL failed");
    duk_size_t length = 0;
    const char* answer = duk_safe_to_lstring(ctx, -1, &length);
    write_frame(kOut, kzo::net::kFrameAnswer, std::string_view(answer, length));
    duk_destroy_heap(ctx);
    return 0;
}
