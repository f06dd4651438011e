#pragma once
// The Download File Info window's records: a refused certificate put to the user, the question, the answer,
// what a window's probe found and let through, and the window's decision.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/links/zip_pick.hpp"
#include "engine/net/failure.hpp"
#include "engine/resolve/first_answer.hpp"
#include "model/item.hpp"

namespace kzo::app {

// A certificate refusal to put to the user; the window words the problem as it draws, so the text follows
// the interface language.
struct CertQuestion {
    net::CertInfo info;  // empty when the refusal came without the certificate
    net::CertProblem problem{};

    std::uint64_t id = 0;
};

enum class CertAnswer : std::uint8_t { ContinueOnce, Always, Cancel };

// What the probe of one window found: the first answer, or the failure, made a text where the window shows
// it; for a refused certificate the user may let through, the question to ask. Filled once by the runtime.
struct FileProbeSlot {
    std::mutex mutex;
    std::optional<std::expected<engine::FirstAnswer, JobFailure>> outcome;
    std::optional<CertQuestion> refused;
    // The failure was a refused certificate, whether or not it can be let through.
    bool certificate_refused = false;
};

// A certificate the user let through while a window probed its address: for this download alone, or
// (`always`) for the site from now on.
struct CertAllowance {
    net::CertInfo info;
    net::CertProblem problem{};

    bool always = false;
    bool operator==(const CertAllowance&) const = default;
};

// A window's Start Download or Download Later.
struct FileInfoDecision {
    std::uint32_t number = 0;  // the window's
    bool start_now = true;
    std::string address;
    std::filesystem::path save_as;  // absolute
    model::CategoryKind category;
    std::string description;
    bool direct = false;  // not through a debrid service
    bool remember_folder = false;
    bool name_chosen = false;              // the user named the file
    std::shared_ptr<FileProbeSlot> probe;  // its first answer goes to the download
    // The Save As a download started at once went with: unchanged, the download stays where it is (its
    // free name may differ from Save As).
    std::optional<std::filesystem::path> started_save_as;
    // The file at Save As the user chose to overwrite ("File already exists"); none: a numbered name.
    std::optional<std::filesystem::path> replace_target;
    // The certificates let through while the window probed: all go with this download, the always ones
    // into the settings too.
    std::vector<CertAllowance> certificates;
    // The files picked inside the ZIP: only those are taken out, into a folder beside the Save As path.
    std::optional<ZipPickChoice> zip;
};

}  // namespace kzo::app
