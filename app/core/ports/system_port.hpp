#pragma once
// The few system calls and plain rules the core asks of the program and a test replaces: the theme, the
// browser integration's repair, the proxy script, the network adapter, a file name's category, links in a
// text and in a link file, free names, and the deleter's removals. Every method is called on the owning
// thread, except the two the deleter calls (remove_file, report_deletion_failures), which must not touch
// the core.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/app_face.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"
#include "platform/runtime/owned_threads.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::net {
struct ProxyScripts;
}

namespace kzo::app {

class SystemPort {
  public:
    virtual ~SystemPort() = default;

    virtual void apply_theme(const std::string& /*theme*/) {}
    // On the thread "repair-browsers" of `owner`: when some browser's registration is broken, runs the host
    // beside the program with --repair and reports it; the run has a time limit, so the join waits at most
    // that.
    virtual void repair_browser_integration(platform::OwnedThreads& owner);
    // Fetches the typed proxy-script address into `scripts` (the core's network's). Default: on the
    // runtime, when there is one.
    virtual void start_pac_fetch(const model::Settings& settings, const engine::DownloadOptions& own,
                                 platform::Runtime* runtime, std::shared_ptr<net::ProxyScripts> scripts);
    // Binds the downloads to the chosen network adapter; true when bound. Default: not bound.
    virtual bool bind_adapter(const std::string& /*net_adapter*/) { return false; }
    // The category of a file name; none: the caller keeps what it has (General for a new download).
    virtual std::optional<model::CategoryKind> category_for_file_name(std::string_view /*name*/) {
        return std::nullopt;
    }
    // The download links in a text, their addresses in order. Default: the link grabber's finder.
    virtual std::vector<std::string> links_in_text(std::string_view text);
    // Default: read_link_file with links_in_text.
    virtual LinkFileRead read_link_file(const std::filesystem::path& path);
    // Default: name_is_free.
    virtual bool name_is_free(const std::filesystem::path& path) { return app::name_is_free(path); }
    // On the deleter's thread. Default: remove_one_file.
    virtual std::optional<platform::IoError> remove_file(const FileToRemove& file) {
        return remove_one_file(file);
    }
    // On the deleter's thread, with the face if it is still there. Default: a notice on the face.
    virtual void report_deletion_failures(AppFace* face, const std::vector<DeletionFailure>& failures);
};

}  // namespace kzo::app
