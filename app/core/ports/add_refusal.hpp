#pragma once
// Why the Add torrent window's choices were not added: a value until it is shown (in the interface
// language, by the window) or logged (in English).

#include <string>

namespace kzo::app {

enum class AddRefusalKind { Busy, Claimed, AlreadyListed, NoSession };

struct AddRefusal {
    AddRefusalKind kind = AddRefusalKind::NoSession;
    std::string file;  // Claimed: the destination another download claims

    bool operator==(const AddRefusal&) const = default;
};

std::string add_refusal_text(const AddRefusal& refusal);
std::string add_refusal_log_text(const AddRefusal& refusal);

}  // namespace kzo::app
