/*
 * Puts wrappers in front of fourteen C library file functions by rewriting the addresses that
 * loaded modules call through. install_disk_watch saves the options, fills g_real with the genuine
 * functions and then has dl_iterate_phdr hand every loaded module to patch_object. From then on a
 * patched call enters its wrapper, which passes a verb and a lazy text to report and afterwards
 * forwards the arguments through g_real. What report does depends on the shared atomics and two
 * per-thread flags, so nothing is delayed or counted until activate_disk_watch has run, and
 * nothing is counted on a thread that has not called mark_window_thread.
 */
#include "platform/diagnostics/disk_watch.hpp"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {

namespace disk_watch_hooks {

// Process-wide: the watch replaces the C library's file calls for every thread of the process.
std::atomic<bool> g_on{false}, g_active{false};
// A delay of 0 ms means none. g_calls counts repeated calls too, so it can be far higher than the
// number of logged lines.
std::atomic<std::uint64_t> g_slow_ms{0}, g_calls{0};
std::mutex g_seen_mutex;
// Per thread: a report's own file calls are not watched, and only the window thread's are slow.
std::vector<std::string> g_seen;
thread_local bool t_in_report = false;
thread_local bool t_window_thread = false;
// Bounds both the memory g_seen holds and the linear search that report makes through it.
constexpr std::size_t kSeenLimit = 500;

// Gives one line per frame, innermost first, as "N: name\n". For "app(_Z3foov+0x12) [0x4011]" the
// name part is "_Z3foov", which demangles to "foo()". A frame without a usable symbol becomes "?",
// and so does every frame when backtrace_symbols returns null.
std::string backtrace_text() {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, n);
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::string name;
        if (symbols != nullptr) {
            // "file(mangled+0x12) [0x...]": the mangled name between "(" and "+".
            const std::string line = symbols[i];
            // The search for "+" starts at the parenthesis, so a plus sign in the file's path is
            // not taken for the offset. "app(+0x12)" has nothing between the two and yields no
            // name.
            const auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
            if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
                const std::string mangled = line.substr(open + 1, plus - open - 1);
                int status = 0;
                char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
                // Plain C names such as "main" do not demangle, so they are kept as they are. The
                // demangled buffer comes from malloc, hence the free below, which accepts null.
                name = status == 0 && plain != nullptr ? plain : mangled;
                std::free(plain);
            }
        }
        out += std::to_string(i) + ": " + (name.empty() ? "?" : name) + "\n";
    }
    // backtrace_symbols returns a single block that holds the strings as well, so they are not
    // freed one by one.
    std::free(symbols);
    return out;
}

// Takes the text as a callable so that the string is built only for calls that are counted.
// Wrappers run this before the real call, so the errno their caller sees is the one the real call
// leaves.
template <class Text>
void report(const char* verb, Text&& text) {
    // Logging may itself open or stat files through patched entries. Without the per-thread flag
    // such a call would come back here and recurse.
    if (!g_active.load(std::memory_order_relaxed) || t_in_report) return;
    t_in_report = true;
    try {
        // The delay applies to every thread and does not depend on g_on, so a slow disk can be
        // simulated with logging off.
        if (const auto ms = g_slow_ms.load(std::memory_order_relaxed); ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        if (g_on.load(std::memory_order_relaxed) && t_window_thread) {
            g_calls.fetch_add(1);
            const std::string call = text();
            bool fresh = false;
            {
                // The lock covers just the lookup and insertion; the backtrace and the log call
                // run after it is released.
                std::lock_guard lock(g_seen_mutex);
                // The verb is not part of the key: once "look at /a" is logged, opening "/a" is
                // counted but not logged.
                fresh = std::find(g_seen.begin(), g_seen.end(), call) == g_seen.end();
                if (fresh && g_seen.size() < kSeenLimit) g_seen.push_back(call);
            }
            if (fresh) {
                log::warn("kzo::disk_watch", std::string("disk watch: the window thread made a file call (") +
                                                 verb + " " + call + "), from:\n" +
                                                 log_filter(backtrace_text()));
            }
        }
    } catch (...) {
        // A report never changes the call it wraps.
    }
    // Reached after an exception too, since the catch swallows it; otherwise this thread's calls
    // would go unreported from then on.
    t_in_report = false;
}

// Building a std::string from a null pointer is undefined, so null gives an empty text while the
// wrapper still forwards the null itself.
std::string path_text(const char* p) {
    return p == nullptr ? std::string() : std::string(p);
}

// Each member starts null and is filled through hooks(). patch_object skips a hook whose member is
// still null, so no entry is pointed at a wrapper that has nothing to forward to.
struct Real {
    int (*open)(const char*, int, ...) = nullptr;
    int (*openat)(int, const char*, int, ...) = nullptr;
    int (*stat)(const char*, struct ::stat*) = nullptr;
    int (*lstat)(const char*, struct ::stat*) = nullptr;
    DIR* (*opendir)(const char*) = nullptr;
    DIR* (*fdopendir)(int) = nullptr;
    int (*rename)(const char*, const char*) = nullptr;
    int (*unlink)(const char*) = nullptr;
    int (*unlinkat)(int, const char*, int) = nullptr;
    int (*remove)(const char*) = nullptr;
    int (*mkdir)(const char*, mode_t) = nullptr;
    int (*rmdir)(const char*) = nullptr;
    FILE* (*fopen)(const char*, const char*) = nullptr;
    FILE* (*fopen64)(const char*, const char*) = nullptr;
};
// Process-wide: the C library's own calls, found once, behind the ones the watch replaces.
Real g_real;

// The mode is a variadic argument, read as unsigned int. When none of the tested flag bits is set
// the argument is left unread and 0 is passed on.
mode_t mode_of(int flags, va_list& ap) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(ap, unsigned int)) : 0;
}

int hook_open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    report("open", [&] { return path_text(path); });
    return g_real.open(path, flags, mode);
}
// The text holds the path as given; a path relative to dir is not resolved.
int hook_openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    report("open", [&] { return path_text(path); });
    return g_real.openat(dir, path, flags, mode);
}
int hook_stat(const char* path, struct ::stat* st) {
    report("look at", [&] { return path_text(path); });
    return g_real.stat(path, st);
}
int hook_lstat(const char* path, struct ::stat* st) {
    report("look at", [&] { return path_text(path); });
    return g_real.lstat(path, st);
}
DIR* hook_opendir(const char* path) {
    report("list", [&] { return path_text(path); });
    return g_real.opendir(path);
}
DIR* hook_fdopendir(int fd) {
    report("list", [&] { return "descriptor " + std::to_string(fd); });
    return g_real.fdopendir(fd);
}
int hook_rename(const char* from, const char* to) {
    report("rename", [&] { return path_text(from) + " -> " + path_text(to); });
    return g_real.rename(from, to);
}
int hook_unlink(const char* path) {
    report("delete", [&] { return path_text(path); });
    return g_real.unlink(path);
}
int hook_unlinkat(int dir, const char* path, int flags) {
    // One function deletes both files and folders, and the flag tells which, so the verb is chosen
    // per call.
    report((flags & AT_REMOVEDIR) != 0 ? "remove the folder" : "delete", [&] { return path_text(path); });
    return g_real.unlinkat(dir, path, flags);
}
int hook_remove(const char* path) {
    report("delete", [&] { return path_text(path); });
    return g_real.remove(path);
}
int hook_mkdir(const char* path, mode_t mode) {
    report("make the folder", [&] { return path_text(path); });
    return g_real.mkdir(path, mode);
}
int hook_rmdir(const char* path) {
    report("remove the folder", [&] { return path_text(path); });
    return g_real.rmdir(path);
}

FILE* hook_fopen(const char* path, const char* mode) {
    report("open", [&] { return path_text(path); });
    return g_real.fopen(path, mode);
}
// Code built for 64-bit file offsets may refer to this name instead of fopen, so both need an
// entry.
FILE* hook_fopen64(const char* path, const char* mode) {
    report("open", [&] { return path_text(path); });
    return g_real.fopen64(path, mode);
}

// One row ties the symbol name looked up in a module to its wrapper and to the g_real member that
// receives the genuine address.
struct Hook {
    const char* name;
    void* wrapper;
    void** real;
};

// Views a typed function pointer as a void* slot, so that one loop can store dlsym results for all
// the signatures. This relies on both kinds of pointer having the same size and form, as they do
// on this platform.
template <class F>
void** slot_of(F& f) {
    return reinterpret_cast<void**>(&f);
}

// Watching another function takes three things: a member in Real, a wrapper with the exact C
// signature, and a row here. Row order has no effect.
const std::vector<Hook>& hooks() {
    static const std::vector<Hook> table = {
        {"open", reinterpret_cast<void*>(&hook_open), slot_of(g_real.open)},
        {"openat", reinterpret_cast<void*>(&hook_openat), slot_of(g_real.openat)},
        {"stat", reinterpret_cast<void*>(&hook_stat), slot_of(g_real.stat)},
        {"lstat", reinterpret_cast<void*>(&hook_lstat), slot_of(g_real.lstat)},
        {"opendir", reinterpret_cast<void*>(&hook_opendir), slot_of(g_real.opendir)},
        {"fdopendir", reinterpret_cast<void*>(&hook_fdopendir), slot_of(g_real.fdopendir)},
        {"rename", reinterpret_cast<void*>(&hook_rename), slot_of(g_real.rename)},
        {"unlink", reinterpret_cast<void*>(&hook_unlink), slot_of(g_real.unlink)},
        {"unlinkat", reinterpret_cast<void*>(&hook_unlinkat), slot_of(g_real.unlinkat)},
        {"remove", reinterpret_cast<void*>(&hook_remove), slot_of(g_real.remove)},
        {"mkdir", reinterpret_cast<void*>(&hook_mkdir), slot_of(g_real.mkdir)},
        {"rmdir", reinterpret_cast<void*>(&hook_rmdir), slot_of(g_real.rmdir)},
        {"fopen", reinterpret_cast<void*>(&hook_fopen), slot_of(g_real.fopen)},
        {"fopen64", reinterpret_cast<void*>(&hook_fopen64), slot_of(g_real.fopen64)},
    };
    return table;
}

// The parts of a module's dynamic section needed to find its entries. Both sizes are in bytes, and
// a part the module lacks stays null or 0.
struct Dynamic {
    const ElfW(Sym) * symtab = nullptr;
    const char* strtab = nullptr;
    const ElfW(Rela) * jmprel = nullptr;
    std::size_t jmprel_size = 0;
    const ElfW(Rela) * rela = nullptr;
    std::size_t rela_size = 0;
};

// The loader has relocated the dynamic section's pointers in place; a value still below the base is not.
template <class T>
const T* pointer(ElfW(Addr) base, ElfW(Addr) value) {
    // With base 0x7000 a value of 0x3a8 becomes 0x73a8, while 0x73a8 is used unchanged. A program
    // loaded at base 0 has its values used as they are.
    return reinterpret_cast<const T*>(value < base ? base + value : value);
}

Dynamic dynamic_of(const dl_phdr_info* info) {
    Dynamic d;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        const auto base = info->dlpi_addr;
        for (auto* e = reinterpret_cast<const ElfW(Dyn)*>(base + info->dlpi_phdr[i].p_vaddr);
             e->d_tag != DT_NULL; ++e) {
            const auto v = e->d_un.d_ptr;
            if (e->d_tag == DT_SYMTAB) d.symtab = pointer<ElfW(Sym)>(base, v);
            if (e->d_tag == DT_STRTAB) d.strtab = pointer<char>(base, v);
            // JMPREL lists the slots of calls made through the procedure linkage table, RELA the
            // module's other relocations. A function's address can sit in either, so both are
            // collected.
            if (e->d_tag == DT_JMPREL) d.jmprel = pointer<ElfW(Rela)>(base, v);
            if (e->d_tag == DT_PLTRELSZ) d.jmprel_size = e->d_un.d_val;
            if (e->d_tag == DT_RELA) d.rela = pointer<ElfW(Rela)>(base, v);
            if (e->d_tag == DT_RELASZ) d.rela_size = e->d_un.d_val;
        }
    }
    return d;
}

// Points one entry at the wrapper, with the page made writable for the moment (it may be read-only after
// relocation).
bool patch(void** entry, void* wrapper) {
    // mprotect needs a page-aligned start: with 4096-byte pages an entry at 0x5012a8 gives
    // 0x501000.
    const long page = ::sysconf(_SC_PAGESIZE);
    auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(entry) &
                                          ~static_cast<std::uintptr_t>(page - 1));
    // On failure the entry keeps its old address, so calls through it work but are not reported.
    // On success the page stays writable until patch_object's last loop.
    if (::mprotect(start, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE) != 0) return false;
    *entry = wrapper;
    return true;
}

// Called once per module by dl_iterate_phdr. Returning 0 continues with the next module, so even
// the early exits return 0.
int patch_object(dl_phdr_info* info, std::size_t, void* count) {
    const std::string name = info->dlpi_name == nullptr ? "" : info->dlpi_name;
    // libc's own calls, the loader and the kernel's page stay as they are.
    if (name.find("libc.so") != std::string::npos || name.find("ld-linux") != std::string::npos ||
        name.find("linux-vdso") != std::string::npos) {
        return 0;
    }
    const Dynamic d = dynamic_of(info);
    if (d.symtab == nullptr || d.strtab == nullptr) return 0;
    for (const auto& [table, size] : {std::pair{d.jmprel, d.jmprel_size}, std::pair{d.rela, d.rela_size}}) {
        if (table == nullptr) continue;
        // The size is in bytes: 240 bytes of 24-byte records are 10 entries.
        for (std::size_t i = 0; i < size / sizeof(ElfW(Rela)); ++i) {
            const auto type = ELF64_R_TYPE(table[i].r_info);
            // These two x86-64 relocation types mark slots that hold just a symbol's address, so a
            // wrapper's address can replace the content whole.
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            const char* symbol = d.strtab + d.symtab[ELF64_R_SYM(table[i].r_info)].st_name;
            for (const auto& h : hooks()) {
                if (std::strcmp(symbol, h.name) != 0 || *h.real == nullptr) continue;
                auto** entry = reinterpret_cast<void**>(info->dlpi_addr + table[i].r_offset);
                // An entry that already holds the wrapper is not counted again, for instance when
                // the two tables overlap.
                if (*entry != h.wrapper && patch(entry, h.wrapper)) ++*static_cast<int*>(count);
            }
        }
    }
    // What the loader made read-only after relocation is read-only again.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_GNU_RELRO) continue;
        const long page = ::sysconf(_SC_PAGESIZE);
        const auto from = (info->dlpi_addr + ph.p_vaddr) & ~static_cast<std::uintptr_t>(page - 1);
        // The end is rounded down as well, because a partly covered last page also holds data that
        // must stay writable. A range from 0x3d70 to 0x4010 protects 0x3000 up to 0x4000.
        const auto to = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz) & ~static_cast<std::uintptr_t>(page - 1);
        if (to > from) ::mprotect(reinterpret_cast<void*>(from), to - from, PROT_READ);
    }
    return 0;
}

}  // namespace disk_watch_hooks

// A later call updates the two options but patches nothing again, and it returns the first call's
// result. Modules loaded after the first call keep their own entries.
bool install_disk_watch(const DiskWatchOptions& options) {
    using namespace disk_watch_hooks;
    g_on.store(options.log_window_calls);
    g_slow_ms.store(options.slow_disk_ms);
    // Process-wide: the watch wraps the process's own file calls.
    static std::once_flag once;
    static int count = 0;
    std::call_once(once, [] {
        // All real addresses must be in place before any entry changes, since another thread may
        // enter a wrapper as soon as its entry is written.
        for (const auto& h : hooks()) *h.real = ::dlsym(RTLD_DEFAULT, h.name);
        dl_iterate_phdr(&patch_object, &count);
        if (count > 0) {
            log::info("kzo::disk_watch",
                      "disk watch: " + std::to_string(count) + " entries of the offset tables watched");
        }
    });
    return count > 0;
}

// Must be called on the window thread itself, because the flag is thread-local.
void mark_window_thread() {
    disk_watch_hooks::t_window_thread = true;
}

void activate_disk_watch() {
    disk_watch_hooks::g_active.store(true);
}

std::uint64_t window_file_calls() {
    return disk_watch_hooks::g_calls.load();
}

// Keeps lines whose name starts with "kzo::", so "3: kzo::ui::draw()" stays and "4: main" goes. A
// following line that starts with "at " is taken as that frame's location and indented further.
std::string log_filter(std::string_view backtrace) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(backtrace)};
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t\r");
        lines.push_back(first == std::string::npos ? std::string() : line.substr(first, last - first + 1));
    }
    std::vector<std::string> taken;
    // The limit is tested before a frame is added, so a last frame with its location can bring the
    // result to 49 lines.
    for (std::size_t i = 0; i < lines.size() && taken.size() < 48; ++i) {
        const auto colon = lines[i].find(": ");
        if (colon == std::string::npos) continue;
        const std::string_view name = std::string_view(lines[i]).substr(colon + 2);
        // The wrappers' own namespace contains "disk_watch", which is how their frames drop out.
        if (!name.starts_with("kzo::") || lines[i].find("disk_watch") != std::string::npos) continue;
        taken.push_back(lines[i]);
        if (i + 1 < lines.size() && lines[i + 1].starts_with("at ")) taken.push_back("    " + lines[++i]);
    }
    if (taken.empty()) return "  (no frames of KZO's: a debug build names them)";
    std::string out;
    for (const auto& t : taken) out += (out.empty() ? "  " : "\n  ") + t;
    return out;
}

// Read once and kept, so a change during the run has no effect.
bool frame_stats_wanted() {
    static const bool wanted = test_hook("KZO_TEST_FRAME_STATS") == std::optional<std::string>("1");
    return wanted;
}

}  // namespace kzo::platform
