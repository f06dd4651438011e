// Reading our cores back with libdw: every thread's frames named by the modules' symbols or their
// debug files (by build-id in the symbol folders, or under any folder named after it), with source lines
// and inlined callers.
#include <cxxabi.h>
#include <dwarf.h>
#include <elf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crash/monitor/core_dump.hpp"
#include "crash/monitor/symbol_index.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

// The cap counts the entries added for inlined functions too, and it is tested only after a whole
// frame was described, so a stack can end a little above 128.
constexpr int kMaxFrames = 128;
constexpr std::uint32_t kOwnNoteType = 1;

// The demangler returns a malloc'd buffer, hence std::free as the deleter. A name that isn't
// mangled, such as "main", makes it fail and comes back unchanged; a null name gives an empty
// string, which describe takes as "no symbol".
std::string demangle(const char* name) {
    if (!name) return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}

// What the libdwfl callbacks need through their single void* argument; it owns neither object, and
// both outlive the walk in analyse_dump.
struct Walk {
    Dwfl* dwfl = nullptr;
    DumpAnalysis* analysis = nullptr;
};

// The linkage name is tried first because, demangled, it carries namespaces and parameter types
// that the plain name lacks. The integrating lookup matters: an inlined instance usually holds no
// name itself and refers to its abstract definition. Empty when no name is found.
std::string die_function_name(Dwarf_Die* die) {
    Dwarf_Attribute attr;
    for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name})
        if (dwarf_attr_integrate(die, name, &attr))
            if (const char* text = dwarf_formstring(&attr)) return demangle(text);
    const char* plain = dwarf_diename(die);
    if (!plain && dwarf_attr_integrate(die, DW_AT_name, &attr)) plain = dwarf_formstring(&attr);
    return plain ? plain : "";
}

// Where an inlined function was called from, in its caller.
std::pair<std::string, int> call_site(Dwarf_Die* cu, Dwarf_Die* inlined) {
    Dwarf_Attribute attr;
    Dwarf_Word file = 0, line = 0;
    std::pair<std::string, int> out;
    if (dwarf_attr(inlined, DW_AT_call_line, &attr) && dwarf_formudata(&attr, &line) == 0)
        out.second = static_cast<int>(line);
    Dwarf_Files* files = nullptr;
    std::size_t count = 0;
    // The call file is an index into the unit's file table, so it is checked against the table's
    // size before use.
    if (dwarf_attr(inlined, DW_AT_call_file, &attr) && dwarf_formudata(&attr, &file) == 0 &&
        dwarf_getsrcfiles(cu, &files, &count) == 0 && file < count)
        if (const char* name = dwarf_filesrc(files, file, nullptr, nullptr)) out.first = name;
    return out;
}

// One entry per function inlined at `lookup`, innermost first; the frame itself takes the outermost
// call site as its line.
void add_inlined(Dwfl_Module* mod, Dwarf_Addr lookup, StackFrame& frame, std::vector<StackFrame>& out) {
    // For example, helper is inlined into run at run.cpp:10 and the address belongs to util.h:5.
    // The entry pushed for helper gets util.h:5, then file and line move on to the call site, and
    // run's own frame ends with run.cpp:10. With nothing inlined the frame keeps the position it
    // came with.
    Dwarf_Addr bias = 0;
    Dwarf_Die* cu = dwfl_module_addrdie(mod, lookup, &bias);
    Dwarf_Die* scopes = nullptr;
    // The debug info uses the module's own addresses, so the load bias is taken off first. The
    // scopes come as a malloc'd array, innermost first; on failure n is not positive, the loop is
    // skipped, and freeing the null pointer does nothing.
    int n = cu ? dwarf_getscopes(cu, lookup - bias, &scopes) : 0;
    std::string file = frame.file;
    int line = frame.line;
    for (int i = 0; i < n; ++i) {
        if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
        StackFrame e = frame;
        e.function = die_function_name(&scopes[i]);
        e.file = file;
        e.line = line;
        out.push_back(std::move(e));
        std::tie(file, line) = call_site(cu, &scopes[i]);
    }
    std::free(scopes);
    frame.file = file;
    frame.line = line;
}

// Turns one program counter into one or more entries of t.frames. Inlined functions are pushed
// before the frame that contains them, which keeps the list ordered from innermost to outermost.
void describe(Dwfl* dwfl, Dwarf_Addr pc, bool activation, DumpThread& t, DumpAnalysis& a) {
    StackFrame f;
    f.address = pc;
    // Outside every known module the offset stays the absolute address, and the frame is still
    // kept so the stack has no gap.
    f.offset = pc;
    // A return address points after the call: look up the call itself.
    Dwarf_Addr lookup = activation ? pc : pc - 1;
    Dwfl_Module* mod = dwfl_addrmodule(dwfl, lookup);
    if (!mod) {
        t.frames.push_back(std::move(f));
        return;
    }
    Dwarf_Addr start = 0;
    const char* mname = dwfl_module_info(mod, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
    f.module = mname ? fs::path(mname).filename().string() : "";
    f.offset = pc - start;
    f.function = demangle(dwfl_module_addrname(mod, lookup));
    if (Dwfl_Line* line = dwfl_module_getsrc(mod, lookup)) {
        int lineno = 0;
        const char* file = dwfl_lineinfo(line, nullptr, &lineno, nullptr, nullptr, nullptr);
        if (file) f.file = file;
        f.line = lineno;
    }
    add_inlined(mod, lookup, f, t.frames);
    // The same module can be added once per frame here; finish sorts the list and drops the
    // repeats.
    if (f.function.empty() && !f.module.empty()) a.modules_without_symbols.push_back(f.module);
    t.frames.push_back(std::move(f));
}

int on_frame(Dwfl_Frame* frame, void* arg) {
    auto* t = static_cast<std::pair<Walk*, DumpThread*>*>(arg);
    Dwarf_Addr pc = 0;
    bool activation = false;
    // A frame without a pc ends this thread's walk; the frames gathered so far stay.
    if (!dwfl_frame_pc(frame, &pc, &activation)) return DWARF_CB_ABORT;
    describe(t->first->dwfl, pc, activation, *t->second, *t->first->analysis);
    return t->second->frames.size() >= kMaxFrames ? DWARF_CB_ABORT : DWARF_CB_OK;
}

int on_thread(Dwfl_Thread* thread, void* arg) {
    auto* walk = static_cast<Walk*>(arg);
    DumpThread t;
    t.id = static_cast<std::int32_t>(dwfl_thread_tid(thread));
    std::pair<Walk*, DumpThread*> ctx{walk, &t};
    // The result isn't checked: a stack that unwinds only partly, or not at all, still yields a
    // thread with the frames it got. Returning OK below lets the remaining threads be walked.
    dwfl_thread_getframes(thread, on_frame, &ctx);
    walk->analysis->threads.push_back(std::move(t));
    return DWARF_CB_OK;
}

// Two lower-case hex digits per byte, high half first: the byte 0x3f becomes "3f". A module
// without a build-id gives a count of zero or less, and so an empty string.
std::string build_id_of(Dwfl_Module* mod) {
    const unsigned char* id = nullptr;
    GElf_Addr vaddr = 0;
    int n = dwfl_module_build_id(mod, &id, &vaddr);
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += kHex[id[i] >> 4];
        text += kHex[id[i] & 15];
    }
    return text;
}

// The analysis running on this thread's lookup by build-id, asked after the usual layout.
thread_local const IdSymbolSource* t_id_source = nullptr;

int find_debuginfo(Dwfl_Module* mod, void** userdata, const char* modname, Dwarf_Addr base,
                   const char* file_name, const char* debuglink_file, GElf_Word debuglink_crc,
                   char** debuginfo_file_name) {
    int fd = dwfl_standard_find_debuginfo(mod, userdata, modname, base, file_name, debuglink_file,
                                          debuglink_crc, debuginfo_file_name);
    // The standard search wins when it finds a file; otherwise the index is asked by build-id.
    if (fd >= 0 || !t_id_source) return fd;
    std::optional<fs::path> path = t_id_source->locate_symbol_file(build_id_of(mod));
    if (!path) return -1;
    fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    // libdwfl takes over both the descriptor and the name and releases the name with free, so it
    // has to be a malloc'd copy and not a pointer into `path`.
    if (fd >= 0) *debuginfo_file_name = ::strdup(path->c_str());
    return fd;
}

int on_module(Dwfl_Module* mod, void**, const char* name, Dwarf_Addr, void* arg) {
    auto* a = static_cast<DumpAnalysis*>(arg);
    DumpModule m;
    m.name = name ? fs::path(name).filename().string() : "?";
    Dwarf_Addr start = 0, end = 0;
    dwfl_module_info(mod, nullptr, &start, &end, nullptr, nullptr, nullptr, nullptr);
    m.base = start;
    m.size = end - start;
    m.debug_id = build_id_of(mod);
    a->modules.push_back(std::move(m));
    return DWARF_CB_OK;
}

std::string dwfl_error_text() {
    // -1 asks for this thread's most recent libdwfl error, so call it right after the failing
    // call, before another one can replace the error.
    const char* text = dwfl_errmsg(-1);
    return text ? text : "unknown error";
}

// Signal 0 is no real signal; its text contains "simulated" once lower-cased, which is how finish
// sets the simulated flag. The numbers are those of Linux on x86 and ARM.
std::string signal_reason(int signal) {
    switch (signal) {
        case 0:
            return "Simulated (panic)";
        case 11:
            return "SIGSEGV";
        case 6:
            return "SIGABRT";
        case 7:
            return "SIGBUS";
        case 4:
            return "SIGILL";
        case 8:
            return "SIGFPE";
        case 5:
            return "SIGTRAP";
        case 31:
            return "SIGSYS";
    }
    return "signal " + std::to_string(signal);
}

struct Notes {
    std::uint64_t entry = 0;  // the program's entry point: its module comes first
    std::string own;          // thread names and system facts
};

// Our note: "<tid> <name>" lines, then "simulated (panic)" and "os ", "cpu ", "cpus " lines.
void apply_own_note(const std::string& note, DumpAnalysis& a) {
    std::size_t at = 0;
    while (at < note.size()) {
        std::size_t end = note.find('\n', at);
        if (end == std::string::npos) end = note.size();
        std::string_view line(note.data() + at, end - at);
        at = end + 1;
        auto value = [&](std::string_view key) { return std::string(line.substr(key.size())); };
        // The space belongs to each key: it keeps "cpus 8" from being taken for a "cpu " line.
        if (line.starts_with("os ")) {
            a.os_version = value("os ");
        } else if (line.starts_with("cpus ")) {
            a.cpu_count = std::strtoull(value("cpus ").c_str(), nullptr, 10);
        } else if (line.starts_with("cpu ")) {
            a.cpu_info = value("cpu ");
        } else if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            std::int32_t tid = std::atoi(std::string(line).c_str());
            std::size_t space = line.find(' ');
            if (space == std::string_view::npos) continue;
            for (DumpThread& t : a.threads)
                if (t.id == tid) t.name = line.substr(space + 1);
        }
    }
}

// Runs last, once the modules, threads and notes are all there.
void finish(DumpAnalysis& a, const Notes& notes) {
    apply_own_note(notes.own, a);
    std::string reason;
    for (char c : a.crash_reason) reason += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (std::string_view mark : {"0x0cca11ed", "0xcca11ed", "sigusr2", "simulated"})
        if (reason.find(mark) != std::string::npos) a.simulated = true;
    // The program is the module whose range [base, base + size) holds the entry point. The
    // rotation moves it to the front and keeps the order of the others: A, B, P, C becomes P, A,
    // B, C. If no module matches, the order stays.
    auto program = std::find_if(a.modules.begin(), a.modules.end(), [&](const DumpModule& m) {
        return notes.entry >= m.base && notes.entry < m.base + m.size;
    });
    if (program != a.modules.end()) std::rotate(a.modules.begin(), program, program + 1);
    auto& missing = a.modules_without_symbols;
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
}

// The first thread's signal and fault address, the entry point and our own note.
void read_notes(Elf* elf, DumpAnalysis& a, Notes& notes) {
    std::size_t phnum = 0;
    if (elf_getphdrnum(elf, &phnum) != 0) return;
    for (std::size_t i = 0; i < phnum; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(elf, static_cast<int>(i), &ph) || ph.p_type != PT_NOTE) continue;
        Elf_Data* data = elf_getdata_rawchunk(elf, static_cast<off_t>(ph.p_offset), ph.p_filesz, ELF_T_NHDR);
        if (!data) return;
        GElf_Nhdr nh;
        std::size_t name_at = 0, desc_at = 0;
        bool first_status = true;
        for (std::size_t off = 0; (off = gelf_getnote(data, off, &nh, &name_at, &desc_at)) > 0;) {
            const char* desc = static_cast<const char*>(data->d_buf) + desc_at;
            // In the 64-bit layout of this note the thread id is at byte 32. Only the first one
            // counts, as the crashing thread's. Values are copied with memcpy because a descriptor
            // needn't be aligned for them.
            if (nh.n_type == NT_PRSTATUS && first_status && nh.n_descsz >= 40) {
                std::int32_t tid = 0;
                std::memcpy(&tid, desc + 32, 4);
                a.crashing_thread = tid;
                first_status = false;
            } else if (nh.n_type == NT_SIGINFO && nh.n_descsz >= 24) {
                std::int32_t signo = 0;
                std::uint64_t addr = 0;
                std::memcpy(&signo, desc, 4);
                std::memcpy(&addr, desc + 16, 8);
                a.crash_reason = signal_reason(signo);
                a.crash_address = addr;
            } else if (nh.n_type == NT_AUXV) {
                // The auxiliary vector is a row of 8-byte key and 8-byte value pairs; an
                // incomplete pair at the end is not read.
                for (std::size_t at = 0; at + 16 <= nh.n_descsz; at += 16) {
                    std::uint64_t key = 0;
                    std::memcpy(&key, desc + at, 8);
                    if (key == AT_ENTRY) std::memcpy(&notes.entry, desc + at + 8, 8);
                }
            } else if (nh.n_type == kOwnNoteType && nh.n_namesz == 4 &&
                       std::memcmp(static_cast<const char*>(data->d_buf) + name_at, "KZO", 4) == 0) {
                notes.own.assign(desc, nh.n_descsz);
            }
        }
    }
}

}  // namespace

std::expected<DumpAnalysis, std::string> analyse_dump(const fs::path& dump,
                                                      const std::vector<fs::path>& dirs) {
    // libelf requires this call before elf_begin.
    elf_version(EV_CURRENT);
    int fd = ::open(dump.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string("the dump can't be opened: ") + std::strerror(errno));
    Elf* elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    GElf_Ehdr eh;
    if (!elf || !gelf_getehdr(elf, &eh) || eh.e_type != ET_CORE) {
        if (elf) elf_end(elf);
        ::close(fd);
        return std::unexpected(std::string("not a core file"));
    }
    // The "+" makes libdwfl check debug files' checksums by default, and the folders are appended:
    // /a and /b give "+:.debug:/a:/b". Only those that exist go into the build-id index.
    std::string search = "+:.debug";
    std::vector<fs::path> folders;
    for (const fs::path& d : dirs) {
        search += ":" + d.string();
        std::error_code ec;
        if (fs::is_directory(d, ec)) folders.push_back(d);
    }
    const IdSymbolSource by_id(build_symbol_file_index(folders));
    t_id_source = &by_id;
    // libdwfl keeps pointers to the callbacks and the path, so `search`, `search_path` and
    // `callbacks` must stay alive and unchanged until dwfl_end.
    char* search_path = search.data();
    Dwfl_Callbacks callbacks{};
    callbacks.find_elf = dwfl_build_id_find_elf;
    callbacks.find_debuginfo = find_debuginfo;
    callbacks.debuginfo_path = &search_path;
    Dwfl* dwfl = dwfl_begin(&callbacks);
    DumpAnalysis a;
    Notes notes;
    std::string error;
    if (!dwfl || dwfl_core_file_report(dwfl, elf, nullptr) < 0 ||
        dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        // Errors are kept here instead of returned at once, so that every path goes through the
        // same release steps below.
        error = std::string("the dump's modules don't read: ") + dwfl_error_text();
    } else {
        read_notes(elf, a, notes);
        dwfl_getmodules(dwfl, on_module, &a, 0);
        if (dwfl_core_file_attach(dwfl, elf) < 0) {
            error = std::string("the dump's threads don't read: ") + dwfl_error_text();
        } else {
            Walk walk{dwfl, &a};
            dwfl_getthreads(dwfl, on_thread, &walk);
        }
    }
    // The order matters: dwfl still uses the core's Elf, and the Elf its descriptor. The symbol
    // source is cleared only after dwfl_end because debug files are looked up lazily, even during
    // the thread walk.
    if (dwfl) dwfl_end(dwfl);
    t_id_source = nullptr;
    elf_end(elf);
    ::close(fd);
    if (!error.empty()) return std::unexpected(error);
    finish(a, notes);
    return a;
}

}  // namespace kzo::crash
