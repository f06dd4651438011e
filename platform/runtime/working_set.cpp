#include "platform/runtime/working_set.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace kzo::platform {

namespace {

// A /proc/self/pagemap entry's bits: the page is in memory; it is a page of a file (or memory shared with
// another process), not one copied on write or allocated by this process.
constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
constexpr std::uint64_t kFilePage = std::uint64_t{1} << 61;

// Drops the resident file pages of [from, to), run by run, each page checked in the page map just before: a
// page this process copied or allocated would be lost by the drop, so it is never in a run.
std::size_t drop_file_pages(int pagemap, std::uintptr_t from, std::uintptr_t to, std::size_t page) {
    std::size_t dropped = 0;
    std::array<std::uint64_t, 512> entries{};
    for (std::uintptr_t at = from; at < to;) {
        const std::size_t count = std::min<std::size_t>(entries.size(), (to - at) / page);
        const auto offset = static_cast<off_t>(at / page * sizeof(std::uint64_t));
        const ssize_t got = ::pread(pagemap, entries.data(), count * sizeof(std::uint64_t), offset);
        if (got <= 0) break;
        const std::size_t read = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        std::uintptr_t run = 0;
        const auto end_run = [&](std::uintptr_t before) {
            if (run != 0 && ::madvise(reinterpret_cast<void*>(run), before - run, MADV_DONTNEED) == 0)
                dropped += before - run;
            run = 0;
        };
        for (std::size_t i = 0; i < read; ++i, at += page) {
            const bool file_page = (entries[i] & kPresent) != 0 && (entries[i] & kFilePage) != 0;
            if (!file_page)
                end_run(at);
            else if (run == 0)
                run = at;
        }
        end_run(at);
        if (read < count) break;
    }
    return dropped;
}

// Whether the object's code is patched where it lies (text relocations): its read-only pages were written.
bool patches_its_code(const dl_phdr_info& info) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& h = info.dlpi_phdr[i];
        if (h.p_type != PT_DYNAMIC) continue;
        for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + h.p_vaddr); d->d_tag != DT_NULL;
             ++d)
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL) != 0))
                return true;
    }
    return false;
}

struct Walk {
    int pagemap = -1;
    std::size_t page = 0;
    std::uintptr_t vdso = 0;
    WorkingSetGiven given;
};

// One loaded object's segments the loader mapped read-only (its code and read-only data), the pages wholly
// inside them: a page a segment shares with a writable one is left out.
int drop_object(dl_phdr_info* info, std::size_t, void* data) {
    auto& w = *static_cast<Walk*>(data);
    // The kernel's own page of code, mapped from no file.
    if (info->dlpi_addr == w.vdso || patches_its_code(*info)) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& h = info->dlpi_phdr[i];
        if (h.p_type != PT_LOAD || (h.p_flags & PF_W) != 0) continue;
        const std::uintptr_t start = info->dlpi_addr + h.p_vaddr;
        const std::uintptr_t from = (start + w.page - 1) / w.page * w.page;
        const std::uintptr_t to = (start + h.p_filesz) / w.page * w.page;
        if (from >= to) continue;
        const std::size_t dropped = drop_file_pages(w.pagemap, from, to, w.page);
        w.given.file_bytes += dropped;
        if (dropped > 0) ++w.given.segments;
    }
    return 0;
}

}  // namespace

std::string WorkingSetGiven::text() const {
    return std::to_string(file_bytes / 1024) + " KiB of code and data in " + std::to_string(segments) +
           " segments";
}

WorkingSetGiven empty_working_set() {
    ::malloc_trim(0);
    Walk walk;
    walk.pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (walk.pagemap < 0) return walk.given;
    walk.page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    walk.vdso = static_cast<std::uintptr_t>(::getauxval(AT_SYSINFO_EHDR));
    // Inside the loader's walk its list holds still: no object is closed and unmapped meanwhile, and one
    // being opened is listed only once its segments are mapped.
    ::dl_iterate_phdr(drop_object, &walk);
    ::close(walk.pagemap);
    return walk.given;
}

}  // namespace kzo::platform
