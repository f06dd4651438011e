/*
 * Writes a reduced x86-64 ELF core file of another process that is still alive. write_core_dump
 * stops its threads with ptrace, reads the crash context out of its memory, collects registers and
 * moves the crashing thread to the front; from these it builds the notes and the region list,
 * which write_core lays out on disk. The threads have to stay stopped until the file is written,
 * or registers, memory map and stacks would not belong together.
 */
#include "crash/monitor/core_dump.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/procfs.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kStackLimit = 1u << 20;
// The x86-64 System V ABI lets a leaf function use 128 bytes below the stack pointer without
// moving it, so a dump starting at rsp itself would lose live data.
constexpr std::uint64_t kRedZone = 128;
constexpr std::uint64_t kPage = 4096;

struct Mapping {
    std::uint64_t start = 0, end = 0, offset = 0;
    bool read = false, write = false, exec = false;
    std::string path;
};

// mem_size is the length of the address range, size how much of it, counted from start, goes into
// the file. A size of 0 keeps the range on record without its contents.
struct Region {
    std::uint64_t start = 0, size = 0;  // dumped bytes
    std::uint64_t mem_size = 0;
    std::uint32_t flags = 0;
};

struct ThreadRegs {
    pid_t tid = 0;
    user_regs_struct regs{};
    user_fpregs_struct fpregs{};
    std::string name;
};

// A line such as "7f1000-7f3000 r-xp 00002000 08:01 42 /lib/a b.so" gives start 0x7f1000,
// exclusive end 0x7f3000 and offset 0x2000. The path is taken with getline because it may contain
// spaces; an anonymous mapping has none and leaves it empty.
std::vector<Mapping> read_maps(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::vector<Mapping> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string range, perms, offset, dev, inode;
        ls >> range >> perms >> std::hex >> offset >> dev >> inode;
        Mapping m;
        m.start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        m.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        m.offset = std::stoull(offset, nullptr, 16);
        m.read = perms[0] == 'r';
        m.write = perms[1] == 'w';
        m.exec = perms[2] == 'x';
        std::getline(ls >> std::ws, m.path);
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<pid_t> list_threads(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        out.push_back(static_cast<pid_t>(std::stol(e.path().filename().string())));
    return out;
}

std::string thread_name(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Every thread stopped, new ones included; the error text when ptrace is refused.
std::expected<std::vector<pid_t>, std::string> seize_all(pid_t pid) {
    std::set<pid_t> seized;
    // A thread not yet stopped can start others while the list is being read, so the scan repeats
    // until a pass finds no new one. A thread missed by the first pass is taken by the second, and
    // a third ends the loop.
    for (bool more = true; more;) {
        more = false;
        for (pid_t tid : list_threads(pid)) {
            if (seized.contains(tid)) continue;
            // SEIZE attaches without stopping; the INTERRUPT after it requests the stop and
            // waitpid waits for it, with __WALL so that threads made by clone are covered too.
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
                if (errno == ESRCH) continue;
                std::string why = std::strerror(errno);
                // Threads already taken are let go, so that a refusal part-way doesn't leave the
                // process half stopped.
                for (pid_t t : seized) ::ptrace(PTRACE_DETACH, t, nullptr, nullptr);
                return std::unexpected("ptrace refused: " + why);
            }
            ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
            int status = 0;
            ::waitpid(tid, &status, __WALL);
            seized.insert(tid);
            more = true;
        }
    }
    if (seized.empty()) return std::unexpected(std::string("the process has no threads left"));
    return std::vector<pid_t>(seized.begin(), seized.end());
}

// A short read counts as failure: the caller gets the whole range or false.
bool read_memory(int mem, std::uint64_t at, void* out, std::size_t size) {
    return ::pread(mem, out, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
}

// Replaces only the general registers, rip and eflags; the segment registers and their bases,
// fs_base among them, keep the values ptrace read.
void regs_from_context(user_regs_struct& r, const ucontext_t& uc) {
    const greg_t* g = uc.uc_mcontext.gregs;
    auto u = [](greg_t v) { return static_cast<unsigned long long>(v); };
    r.r8 = u(g[REG_R8]), r.r9 = u(g[REG_R9]), r.r10 = u(g[REG_R10]), r.r11 = u(g[REG_R11]);
    r.r12 = u(g[REG_R12]), r.r13 = u(g[REG_R13]), r.r14 = u(g[REG_R14]), r.r15 = u(g[REG_R15]);
    r.rdi = u(g[REG_RDI]), r.rsi = u(g[REG_RSI]), r.rbp = u(g[REG_RBP]), r.rbx = u(g[REG_RBX]);
    r.rdx = u(g[REG_RDX]), r.rax = u(g[REG_RAX]), r.rcx = u(g[REG_RCX]), r.rsp = u(g[REG_RSP]);
    r.rip = u(g[REG_RIP]), r.eflags = u(g[REG_EFL]);
    // Minus one marks the thread as not being in a system call, so a debugger has none to restart.
    r.orig_rax = ~0ull;
}

// The name Linux gives a process's threads until they are named: its program file's name, cut to 15 bytes.
std::string program_short_name(pid_t pid) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return {};
    return exe.filename().string().substr(0, 15);
}

std::vector<ThreadRegs> thread_registers(pid_t pid, const std::vector<pid_t>& tids) {
    std::vector<ThreadRegs> out;
    for (pid_t tid : tids) {
        ThreadRegs t;
        t.tid = tid;
        if (::ptrace(PTRACE_GETREGS, tid, nullptr, &t.regs) != 0) continue;
        ::ptrace(PTRACE_GETFPREGS, tid, nullptr, &t.fpregs);
        t.name = thread_name(pid, tid);
        // Linux gives a main thread nobody named the program's short name, which is no name of ours: the
        // program calls it "main" in its log and its panic lines, and so does the report.
        if (tid == pid && t.name == program_short_name(pid)) t.name = "main";
        out.push_back(t);
    }
    return out;
}

// Appends a header, the name and the data, the last two padded with zeros to 4 bytes. n_namesz
// counts the terminator but not the padding: "CORE" has 5 and occupies 8. Padding goes by the size
// of out, so out must start empty or at a multiple of 4.
void add_note(std::string& out, const char* name, std::uint32_t type, const void* desc, std::size_t size) {
    auto pad = [&out] {
        while (out.size() % 4) out.push_back('\0');
    };
    Elf64_Nhdr h{static_cast<Elf64_Word>(std::strlen(name) + 1), static_cast<Elf64_Word>(size), type};
    out.append(reinterpret_cast<const char*>(&h), sizeof h);
    out.append(name, h.n_namesz);
    pad();
    out.append(static_cast<const char*>(desc), size);
    pad();
}

// Layout of NT_FILE: count and page size, a start, end, offset triple per mapping, then the names
// in the same order, each ended by a zero byte. Offsets are in pages, so 0x3000 is stored as 3.
// Anonymous mappings and names such as [stack] are skipped.
std::string file_note(const std::vector<Mapping>& maps) {
    std::string table, names;
    std::uint64_t count = 0;
    for (const Mapping& m : maps) {
        if (m.path.empty() || m.path.front() != '/') continue;
        std::uint64_t entry[3] = {m.start, m.end, m.offset / kPage};
        table.append(reinterpret_cast<const char*>(entry), sizeof entry);
        names += m.path;
        names.push_back('\0');
        ++count;
    }
    std::uint64_t head[2] = {count, kPage};
    return std::string(reinterpret_cast<const char*>(head), sizeof head) + table + names;
}

elf_prstatus prstatus_of(const ThreadRegs& t, pid_t pid, int signal) {
    elf_prstatus s{};
    s.pr_info.si_signo = signal;
    s.pr_cursig = static_cast<short>(signal);
    s.pr_pid = t.tid;
    s.pr_ppid = ::getpid();
    s.pr_pgrp = ::getpgid(pid);
    s.pr_sid = ::getsid(pid);
    std::memcpy(&s.pr_reg, &t.regs, sizeof t.regs);
    s.pr_fpvalid = 1;
    return s;
}

// The machine the dump comes from, for the report's system lines.
std::string system_facts() {
    std::string out;
    utsname u{};
    if (::uname(&u) == 0) out += std::string("os ") + u.sysname + " " + u.release + "\n";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (!line.starts_with("model name")) continue;
        std::size_t from = line.find_first_not_of(" \t", line.find(':') + 1);
        if (line.find(':') != std::string::npos && from != std::string::npos)
            out += "cpu " + line.substr(from) + "\n";
        break;
    }
    out += "cpus " + std::to_string(std::max(1u, std::thread::hardware_concurrency())) + "\n";
    return out;
}

// The order carries meaning: debuggers take the first NT_PRSTATUS as the current thread and count
// the notes up to the next one as that thread's. So threads[0] should be the crashing one, and the
// process-wide notes are written once, with it.
std::string process_notes(pid_t pid, const std::vector<ThreadRegs>& threads, const CrashContext* ctx,
                          const std::vector<Mapping>& maps) {
    std::string notes;
    int signal = ctx ? ctx->signal : 0;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        elf_prstatus s = prstatus_of(threads[i], pid, signal);
        add_note(notes, "CORE", NT_PRSTATUS, &s, sizeof s);
        if (i == 0) {
            elf_prpsinfo ps{};
            ps.pr_pid = pid;
            ps.pr_uid = ::getuid();
            ps.pr_gid = ::getgid();
            std::string comm = thread_name(pid, pid);
            std::strncpy(ps.pr_fname, comm.c_str(), sizeof ps.pr_fname - 1);
            add_note(notes, "CORE", NT_PRPSINFO, &ps, sizeof ps);
            siginfo_t si{};
            if (ctx && !ctx->simulated) si = ctx->info;
            add_note(notes, "CORE", NT_SIGINFO, &si, sizeof si);
            std::ifstream auxv("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
            std::string a((std::istreambuf_iterator<char>(auxv)), {});
            add_note(notes, "CORE", NT_AUXV, a.data(), a.size());
            std::string files = file_note(maps);
            add_note(notes, "CORE", NT_FILE, files.data(), files.size());
        }
        add_note(notes, "CORE", NT_FPREGSET, &threads[i].fpregs, sizeof threads[i].fpregs);
    }
    // The last note is plain text: one "<tid> <name>" line per thread, such as "4242 main", an
    // extra line for a simulated crash, then the system lines.
    std::string names;
    for (const ThreadRegs& t : threads) names += std::to_string(t.tid) + " " + t.name + "\n";
    if (ctx && ctx->simulated) names += "simulated (panic)\n";
    names += system_facts();
    add_note(notes, "KZO", 1, names.data(), names.size());
    return notes;
}

std::uint32_t flags_of(const Mapping& m) {
    return (m.read ? PF_R : 0) | (m.write ? PF_W : 0) | (m.exec ? PF_X : 0);
}

// Stacks from the stack pointer, the first page of each mapped file, the modules' writable segments.
std::vector<Region> dump_regions(const std::vector<Mapping>& maps, const std::vector<ThreadRegs>& threads) {
    std::vector<Region> out;
    std::set<std::string> seen_files;
    for (const Mapping& m : maps) {
        // Ranges without dumped bytes are still listed, so the core shows that these addresses
        // were mapped.
        if (!m.read) {
            out.push_back({m.start, 0, m.end - m.start, flags_of(m)});
            continue;
        }
        std::uint64_t lo = m.end, hi = m.end;
        for (const ThreadRegs& t : threads) {
            std::uint64_t sp = t.regs.rsp;
            if (sp < m.start || sp >= m.end) continue;
            // With rsp at 0x7ffc00012345 the red zone reaches down to 0x7ffc000122c5, and rounding
            // to the page gives a start of 0x7ffc00012000. At most 1 MiB from there is kept, which
            // holds the innermost frames.
            lo = std::max(m.start, (sp - kRedZone) & ~(kPage - 1));
            hi = std::min(m.end, lo + kStackLimit);
        }
        if (lo < hi) {
            out.push_back({lo, hi - lo, hi - lo, flags_of(m)});
            continue;
        }
        bool file = !m.path.empty() && m.path.front() == '/';
        if (file && m.write) {
            out.push_back({m.start, m.end - m.start, m.end - m.start, flags_of(m)});
        } else if (file && m.offset == 0 && seen_files.insert(m.path).second) {
            // A module's first page carries its ELF header and often its build ID, by which a
            // debugger finds the matching file. insert is evaluated last, so a path is marked as
            // seen only when its page is dumped.
            out.push_back({m.start, kPage, m.end - m.start, flags_of(m)});
        } else if (!file && m.write && !out.empty() && out.back().start + out.back().mem_size == m.start &&
                   out.back().size == out.back().mem_size && (out.back().flags & PF_W)) {
            // Zero-initialized data beyond the file's last page is anonymous memory, so it is
            // recognized only by following directly on a fully dumped writable region.
            out.push_back({m.start, m.end - m.start, m.end - m.start, flags_of(m)});  // a module's bss
        } else {
            out.push_back({m.start, 0, m.end - m.start, flags_of(m)});
        }
    }
    return out;
}

// File order: ELF header, program headers, notes, then region bytes from the next page boundary.
// With 10 regions the notes begin at 64 + 11 * 56 = 680; 5,000 bytes of them end at 5,680, so the
// first region goes to 8,192. Region sizes are whole pages, which keeps later offsets aligned.
std::expected<void, std::string> write_core(const fs::path& path, int mem, const std::string& notes,
                                            const std::vector<Region>& regions) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("the dump file can't be created: " + std::string(std::strerror(errno)));
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_CORE;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_phoff = sizeof eh;
    eh.e_ehsize = sizeof eh;
    eh.e_phentsize = sizeof(Elf64_Phdr);
    // One more than the regions, for the PT_NOTE entry, which is why ph[i + 1] belongs to
    // regions[i] below.
    eh.e_phnum = static_cast<Elf64_Half>(regions.size() + 1);
    std::uint64_t offset = sizeof eh + eh.e_phnum * sizeof(Elf64_Phdr);
    std::vector<Elf64_Phdr> ph;
    ph.push_back({PT_NOTE, 0, offset, 0, 0, notes.size(), 0, 4});
    offset = (offset + notes.size() + kPage - 1) & ~(kPage - 1);
    for (const Region& r : regions) {
        ph.push_back({PT_LOAD, r.flags, r.size ? offset : 0, r.start, 0, r.size, r.mem_size, kPage});
        offset += r.size;
    }
    out.write(reinterpret_cast<const char*>(&eh), sizeof eh);
    out.write(reinterpret_cast<const char*>(ph.data()),
              static_cast<std::streamsize>(ph.size() * sizeof ph[0]));
    out.write(notes.data(), static_cast<std::streamsize>(notes.size()));
    std::vector<char> buf(kPage * 16);
    out.seekp(static_cast<std::streamoff>(ph[1].p_offset ? ph[1].p_offset : offset));
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (!regions[i].size) continue;
        out.seekp(static_cast<std::streamoff>(ph[i + 1].p_offset));
        for (std::uint64_t done = 0; done < regions[i].size;) {
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), regions[i].size - done));
            // An unreadable chunk is written as zeros, so that it still fills the place the
            // program headers give it.
            if (!read_memory(mem, regions[i].start + done, buf.data(), n)) std::fill_n(buf.data(), n, 0);
            out.write(buf.data(), static_cast<std::streamsize>(n));
            done += n;
        }
    }
    out.flush();
    // Stream errors are sticky, so this one test after the flush covers the writes above.
    if (!out) return std::unexpected(std::string("the dump file can't be written"));
    return {};
}

// The crashing thread first, with the registers the handler saw; another thread's tid or an
// unreadable block falls back to what ptrace reads.
void put_crashing_first(std::vector<ThreadRegs>& threads, const DumpRequest& request,
                        const CrashContext* ctx) {
    for (std::size_t i = 0; i < threads.size(); ++i) {
        if (threads[i].tid != static_cast<pid_t>(request.tid)) continue;
        if (ctx && ctx->tid == threads[i].tid) regs_from_context(threads[i].regs, ctx->context);
        // Rotating keeps the other threads in order: with [A, B, C, D] and the crash in C the
        // result is [C, A, B, D].
        std::rotate(threads.begin(), threads.begin() + static_cast<std::ptrdiff_t>(i),
                    threads.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return;
    }
}

}  // namespace

// Call it from one thread throughout: the kernel ties a traced thread to the thread that attached
// to it, and refuses ptrace requests from others.
std::expected<void, std::string> write_core_dump(const DumpRequest& request, const fs::path& path) {
    pid_t pid = static_cast<pid_t>(request.pid);
    auto seized = seize_all(pid);
    if (!seized) return std::unexpected(seized.error());
    int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<CrashContext> ctx;
    if (mem >= 0) {
        CrashContext c;
        // The address comes from the request, so the magic number has to confirm that a
        // CrashContext lies there; otherwise the dump goes on without one, with signal 0 and the
        // registers ptrace read.
        if (read_memory(mem, request.context_address, &c, sizeof c) && c.magic == kCrashContextMagic) ctx = c;
    }
    std::vector<ThreadRegs> threads = thread_registers(pid, *seized);
    put_crashing_first(threads, request, ctx ? &*ctx : nullptr);
    std::expected<void, std::string> result = std::unexpected(std::string("no memory to read"));
    if (mem >= 0 && !threads.empty()) {
        std::vector<Mapping> maps = read_maps(pid);
        result = write_core(path, mem, process_notes(pid, threads, ctx ? &*ctx : nullptr, maps),
                            dump_regions(maps, threads));
    }
    if (mem >= 0) ::close(mem);
    // Detaching lets the threads run again, so it comes after the memory has been read, and it is
    // reached when write_core reports an error too.
    for (pid_t tid : *seized) ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    return result;
}

}  // namespace kzo::crash
