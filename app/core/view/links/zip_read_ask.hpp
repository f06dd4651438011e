#pragma once
// What a read of a ZIP's table of contents on its server goes with, as the Download File Info window hands
// it to its door: the core's look and preview read (app/core/intake/handoffs/zip_look.hpp) take it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/links/file_info_records.hpp"
#include "app/core/view/links/waiting_link.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

// What both reads go with: the address, what its link came with, the archive's size when the probe knew it,
// the debrid choice and the certificates let through.
struct ZipReadAsk {
    std::string address;
    ipc::IpcRequest request;
    std::optional<std::uint64_t> size;
    bool no_debrid = false;
    std::vector<CertAllowance> allowed;
    std::optional<Login> login;  // typed with the window's address
};

}  // namespace kzo::app
