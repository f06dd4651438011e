// A stand-in for the program in the update's end-to-end test. Started plainly, it checks for an update,
// fetches and installs it as the program does, and ends normally; started with "/updated" (the new copy),
// it clears the update's leftovers and writes its arguments and the version in its folder's VERSION file to
// the file KZO_PROBE_OUT names, with KZO_RENDERER as it found it. Given a data folder (KZO_DATA_DIR) it
// first waits for that folder's lock as the program's new copy does, then copies the list it finds there to
// KZO_PROBE_OUT with ".list" added. With "--lose-context" it handles a lost OpenGL context as the window
// does.
#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/core/update/apply_update.hpp"
#include "app/core/update/program_update.hpp"
#include "app/core/update/release_check.hpp"
#include "app/core/view/desktop/lost_device.hpp"
#include "ipc/instance_lock.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/releases/release_sources.hpp"

namespace {

using namespace kzo;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The list the old copy left, read once it let go of the data folder (20 s at most, as the program waits).
void copy_list_after_lock(const std::string& out) {
    const std::optional<std::string> folder = platform::env_var("KZO_DATA_DIR");
    if (!folder) return;
    std::optional<ipc::InstanceLock> lock;
    for (int i = 0; i < 100 && !(lock = ipc::lock_folder(*folder)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::filesystem::path list = std::filesystem::path(*folder) / "downloads.json";
    std::ofstream(out + ".list.part", std::ios::binary)
        << (lock ? read_file(list) : std::string("(the data folder stayed locked)"));
    std::filesystem::rename(out + ".list.part", out + ".list");
}

int run_new_copy(int argc, char** argv) {
    app::remove_update_leftovers();
    copy_list_after_lock(platform::env_var("KZO_PROBE_OUT").value_or(""));
    const auto folder = platform::program_path()->parent_path();
    std::string text = "args=";
    for (int i = 1; i < argc; ++i) text += std::string(i > 1 ? " " : "") + argv[i];
    text += "\nversion=" + read_file(folder / "VERSION");
    text += "renderer=" + platform::env_var("KZO_RENDERER").value_or("(unset)") + "\n";
    const std::string out = platform::env_var("KZO_PROBE_OUT").value_or("");
    std::ofstream(out + ".part", std::ios::binary) << text;
    std::filesystem::rename(out + ".part", out);
    return 0;
}

int run_update() {
    platform::Runtime runtime("probe", 2);
    app::CheckInputs check;
    check.addresses = app::update_addresses_from_process();
    check.options = tools::tools_download_options();
    check.kind = app::install_kind();
    auto checked = asio::co_spawn(asio::make_strand(runtime.executor()), app::program_update_check(check),
                                  asio::use_future)
                       .get();
    auto* release = std::get_if<app::ProgramRelease>(&checked);
    if (!release) {
        std::cout << "no update" << std::endl;
        return 2;
    }
    auto names = app::update_file_names(check.kind, release->version);
    app::UpdateFetch fetch;
    fetch.options = check.options;
    fetch.assets = release->assets;
    fetch.file_name = names.empty() ? std::string() : names.front();
    fetch.kind = check.kind;
    fetch.maker_key = tools::release_sources_from_process().maker_key;
    fetch.updates_folder = app::updates_folder();
    fetch.program = platform::program_path();
    auto job = std::make_shared<app::UpdateJob>();
    // On strands, as the program runs them: a check's clients belong to the executor they were made on.
    asio::co_spawn(asio::make_strand(runtime.executor()), app::download_program_update(runtime, fetch, job),
                   asio::use_future)
        .get();
    std::lock_guard lock(job->mutex);
    std::cout << "installing=" << job->installing.load() << "\n";
    if (!job->outcome || !*job->outcome) {
        std::cout << "failed: "
                  << (job->outcome ? app::update_failure_log_text(job->outcome->error()) : "no outcome")
                  << std::endl;
        return 3;
    }
    std::cout << "done: " << app::update_installed_text(**job->outcome).value_or("") << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "/updated") return run_new_copy(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "--lose-context")
        app::handle_context_lost(app::RendererKind::OpenGl, "the OpenGL context was reset");
    return run_update();
}
