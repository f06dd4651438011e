/*
 * Turns the command line into either finished text with an exit status or the decision to serve a
 * browser. nmhost_main drops the program's own name and passes the rest to choose_mode, which
 * tells a registration command by its first argument and puts any other start through
 * caller_allowed. The commands print nothing themselves: their text travels in an EntryResult, and
 * nmhost_main writes it out. Only a result with serve set reaches the message loop, which then
 * owns standard input and output.
 */
#include "nmhost/entry.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "ipc/browser_integration.hpp"
#include "ipc/data_folder.hpp"
#include "nmhost/loop.hpp"
#include "nmhost/registration.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/quoted_list.hpp"
#include "platform/text/text.hpp"

#ifndef KZO_INSTALL_PREFIX
// Used only when the build defines no prefix; --package-manifests without a host path then names
// /usr/bin/kivodownloadmanager-nmhost.
#define KZO_INSTALL_PREFIX "/usr"
#endif

namespace kzo::nmhost {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> own_exe() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return self;
}

// Compares whole components, so /tmp holds /tmp/kivo/host but not /tmpfiles/host, which a plain
// text prefix would match.
bool starts_with_components(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (const auto& part : folder) {
        // A folder written with a trailing slash ends in an empty component; comparing it would
        // make "/tmp/" hold nothing.
        if (part.empty()) continue;
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    return true;
}

EntryResult failure(std::string text) {
    return {1, {}, "kivodownloadmanager-nmhost: " + text + "\n", false};
}

// The lines gathered before a failure are still printed, so a partly done command shows what it
// did as well as why it stopped.
EntryResult report(const CommandResult& result) {
    EntryResult out;
    for (const std::string& line : result.lines) out.out += line + "\n";
    if (result.failure) {
        out.status = 1;
        out.err = "kivodownloadmanager-nmhost: " + *result.failure + "\n";
    }
    return out;
}

// The preconditions of --register and --repair; the host found.
std::expected<fs::path, std::string> registrable_host() {
    if (ipc::portable_data_folder())
        return std::unexpected(
            "portable mode: browser integration is not registered (nothing is written outside its folder); "
            "install Kivo Download Manager to use it");
    auto exe = own_exe();
    if (!exe) return std::unexpected("no exe dir");
    // A test's registry root takes the manifests instead of the browsers: a test build may lie anywhere.
    if (!ipc::browser_registry_root())
        if (auto refused = refuse_temporary_folder(*exe)) return std::unexpected(*refused);
    return *exe;
}

// The order matters: --package-manifests comes before the home folder is looked up, so it works
// without one, and --unregister comes before registrable_host, so a registration can be removed
// even from a place where it could not be made.
EntryResult command(std::string_view mode, const std::vector<std::string>& args, bool all_users) {
    if (mode == "--package-manifests") {
        if (args.size() < 2 || !fs::path(args[1]).is_absolute())
            return failure("--package-manifests: give the absolute folder to write under");
        // An install to another prefix than the build's names the host where it will lie.
        const fs::path host = args.size() >= 3
                                  ? fs::path(args[2])
                                  : fs::path(KZO_INSTALL_PREFIX) / "bin/kivodownloadmanager-nmhost";
        // The path is judged by its form alone and need not exist yet. It also catches a flag in
        // the wrong place: in "--package-manifests /out --all-users" the flag is taken as the
        // host's path and refused as not absolute.
        if (!host.is_absolute() || host.filename() != "kivodownloadmanager-nmhost")
            return failure(
                "--package-manifests: the host's path is absolute and ends in kivodownloadmanager-nmhost");
        return report(package_manifests(args[1], host));
    }
    auto places = current_places();
    if (!places) return failure("no home folder");
    if (mode == "--unregister") return report(unregister_host(*places, all_users));
    auto host = registrable_host();
    if (!host) return failure(host.error());
    if (mode == "--register") return report(register_host(*places, *host, all_users));
    // Only --repair is left here; all_users plays no part in it.
    return report(repair_registration(*places, *host));
}

}  // namespace

bool caller_allowed(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    for (const std::string& id : allowed_extension_ids())
        if (args[0] == "chrome-extension://" + id + "/") return true;
    // An empty add-on id must match nothing, or an empty second argument would pass as the
    // extension.
    std::string addon = firefox_addon_id();
    return args.size() >= 2 && !addon.empty() && args[1] == addon;
}

std::string refused_caller_text(const std::vector<std::string>& args) {
    return "refusing caller " + platform::debug_quoted_list(args) +
           ": not the Kivo Download Manager extension";
}

std::optional<std::string> refuse_temporary_folder(const fs::path& exe) {
    std::error_code ec;
    // Links are resolved first, so a host reached through a link into a temporary folder is still
    // refused. When resolving fails, the path is judged as given.
    fs::path resolved = fs::weakly_canonical(exe, ec);
    if (ec) resolved = exe;
    fs::path folder = resolved.parent_path();
    // The message shows the folder as the caller gave it, not the resolved one.
    const std::string shown = (exe.has_parent_path() ? exe.parent_path() : exe).string();
    // Each component is tested by itself, so a host several levels below the extraction folder is
    // caught too.
    for (const auto& part : folder)
        if (ipc::is_archive_temp_folder(part.string()))
            return shown +
                   " is a temporary folder, deleted once it quits (an archive run without extracting it "
                   "first): browser integration is not registered. Extract Kivo Download Manager to a folder "
                   "of its own and run it from there";
    std::vector<fs::path> candidates;
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        if (auto value = platform::env_var(name); value && !value->empty()) candidates.emplace_back(*value);
    // Tried even when the variables point elsewhere, since /tmp stays temporary whatever they say.
    candidates.emplace_back("/tmp");
    for (const fs::path& candidate : candidates) {
        if (!candidate.is_absolute()) continue;
        // Both sides must be resolved to be comparable: with TMPDIR=/scratch linked to /data/t, a
        // host in /data/t/kivo is found inside it.
        fs::path place = fs::weakly_canonical(candidate, ec);
        if (ec) place = candidate;
        if (starts_with_components(resolved, place))
            return shown + " is inside the system's temporary folder " + place.string() +
                   ", which may be emptied at any time: browser integration is not registered. Move Kivo "
                   "Download Manager to a folder of its own and run it from there";
    }
    return std::nullopt;
}

EntryResult choose_mode(const std::vector<std::string>& args) {
    if (args.empty()) return failure(refused_caller_text(args));
    // Found at any position, while the command itself counts only as the first argument.
    bool all_users = std::find(args.begin(), args.end(), "--all-users") != args.end();
    const std::string& first = args[0];
    if (first == "--register" || first == "--unregister" || first == "--repair" ||
        first == "--package-manifests")
        return command(first, args, all_users);
    if (!caller_allowed(args)) return failure(refused_caller_text(args));
    EntryResult serve;
    serve.serve = true;
    return serve;
}

int nmhost_main(int argc, char** argv) {
    // With argc 0 the range is empty instead of starting past its end.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    EntryResult chosen = choose_mode(args);
    if (!chosen.serve) {
        std::fputs(chosen.out.c_str(), stdout);
        std::fputs(chosen.err.c_str(), stderr);
        return chosen.status;
    }
    // A browser that stopped reading makes a write fail; it must not end the host unseen.
    ::signal(SIGPIPE, SIG_IGN);
    // Input that ends between two messages is a normal end with status 0; a message cut short or a
    // failed read or write gives 1. The reason goes to standard error because standard output
    // carries the framed answers.
    auto served = host_message_loop(STDIN_FILENO, STDOUT_FILENO, real_loop_parts());
    if (!served) {
        std::fprintf(stderr, "kivodownloadmanager-nmhost: %s\n", served.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace kzo::nmhost
