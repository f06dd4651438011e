// Reading our cores back with libdw: every thread's frames named by the modules' symbols or their
// debug files (looked up by build-id in the symbol folders), with source lines and inlined callers.
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "crash/monitor/core_dump.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFrames = 128;

std::string demangle(const char* name) {
    if (!name) return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}

struct Walk {
    Dwfl* dwfl = nullptr;
    DumpAnalysis* analysis = nullptr;
};

StackFrame describe(Dwfl* dwfl, Dwarf_Addr pc, bool activation) {
    StackFrame f;
    f.address = pc;
    // A return address points after the call: look up the call itself.
    Dwarf_Addr lookup = activation ? pc : pc - 1;
    Dwfl_Module* mod = dwfl_addrmodule(dwfl, lookup);
    if (!mod) return f;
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
    return f;
}

int on_frame(Dwfl_Frame* frame, void* arg) {
    auto* t = static_cast<std::pair<Walk*, DumpThread*>*>(arg);
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(frame, &pc, &activation)) return DWARF_CB_ABORT;
    t->second->frames.push_back(describe(t->first->dwfl, pc, activation));
    return t->second->frames.size() >= kMaxFrames ? DWARF_CB_ABORT : DWARF_CB_OK;
}

int on_thread(Dwfl_Thread* thread, void* arg) {
    auto* walk = static_cast<Walk*>(arg);
    DumpThread t;
    t.id = static_cast<std::int32_t>(dwfl_thread_tid(thread));
    std::pair<Walk*, DumpThread*> ctx{walk, &t};
    dwfl_thread_getframes(thread, on_frame, &ctx);
    walk->analysis->threads.push_back(std::move(t));
    return DWARF_CB_OK;
}

// A full symbol table, not only the dynamic one every shared object has.
bool has_symbol_table(Dwfl_Module* mod) {
    GElf_Addr bias = 0;
    Elf* elf = dwfl_module_getelf(mod, &bias);
    for (Elf_Scn* scn = elf ? elf_nextscn(elf, nullptr) : nullptr; scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) && sh.sh_type == SHT_SYMTAB) return true;
    }
    return false;
}

int on_module(Dwfl_Module* mod, void**, const char* name, Dwarf_Addr, void* arg) {
    auto* a = static_cast<DumpAnalysis*>(arg);
    std::string file = name ? fs::path(name).filename().string() : "?";
    Dwarf_Addr bias = 0;
    bool symbols = dwfl_module_getdwarf(mod, &bias) != nullptr || has_symbol_table(mod);
    const unsigned char* id = nullptr;
    GElf_Addr vaddr = 0;
    int n = dwfl_module_build_id(mod, &id, &vaddr);
    std::string build_id;
    static const char* const kHex = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        build_id += kHex[id[i] >> 4];
        build_id += kHex[id[i] & 15];
    }
    a->modules.push_back(file + (build_id.empty() ? "" : " " + build_id) + (symbols ? "" : " (no symbols)"));
    if (!symbols) a->modules_without_symbols.push_back(file);
    return DWARF_CB_OK;
}

std::string dwfl_error_text() {
    const char* text = dwfl_errmsg(-1);
    return text ? text : "unknown error";
}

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

// The first thread's signal and fault address, from the notes.
void read_signal_notes(Elf* elf, DumpAnalysis& a) {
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
            }
        }
    }
}

}  // namespace

std::expected<DumpAnalysis, std::string> analyse_dump(const fs::path& dump,
                                                      const std::vector<fs::path>& dirs) {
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
    std::string search = "+:.debug";
    for (const fs::path& d : dirs) search += ":" + d.string();
    char* search_path = search.data();
    Dwfl_Callbacks callbacks{};
    callbacks.find_elf = dwfl_build_id_find_elf;
    callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
    callbacks.debuginfo_path = &search_path;
    Dwfl* dwfl = dwfl_begin(&callbacks);
    DumpAnalysis a;
    std::string error;
    if (!dwfl || dwfl_core_file_report(dwfl, elf, nullptr) < 0 ||
        dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        error = std::string("the dump's modules don't read: ") + dwfl_error_text();
    } else {
        read_signal_notes(elf, a);
        dwfl_getmodules(dwfl, on_module, &a, 0);
        if (dwfl_core_file_attach(dwfl, elf) < 0) {
            error = std::string("the dump's threads don't read: ") + dwfl_error_text();
        } else {
            Walk walk{dwfl, &a};
            dwfl_getthreads(dwfl, on_thread, &walk);
        }
    }
    if (dwfl) dwfl_end(dwfl);
    elf_end(elf);
    ::close(fd);
    if (!error.empty()) return std::unexpected(error);
    return a;
}

}  // namespace kzo::crash
