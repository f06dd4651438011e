#pragma once
// A world of helper releases made at test time, served from a loopback HTTP server: a private GnuPG home
// (short path, its agent stopped at the end) with keys made for each role, signed checksum lists, release
// answers, and fake helpers (shell scripts that print their version and touch a marker file when run) packed
// with zip and tar. Nothing here comes from or goes to the real publishers.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

class GpgHome {
  public:
    GpgHome();
    ~GpgHome();
    GpgHome(const GpgHome&) = delete;
    GpgHome& operator=(const GpgHome&) = delete;

    // A new primary key ("ed25519", "rsa2048", "rsa1024", ...) for signing; its fingerprint.
    std::string make_key(const std::string& uid, const std::string& algo, const std::string& usage = "sign");
    // A signing subkey under a primary key.
    void add_signing_subkey(const std::string& fingerprint, const std::string& algo);
    std::string export_key(const std::string& fingerprint);
    // A detached signature of `data` by that key ("!" forces the exact key); armoured or binary.
    std::string sign(const std::string& key, const std::string& data, bool armour = true,
                     const std::vector<std::string>& extra = {});
    // gpg with the home set; its stdout. Fails the test on an error.
    std::string gpg(const std::vector<std::string>& args, const std::optional<std::string>& input = {});

  private:
    std::filesystem::path home_;
};

// One fake helper program: prints `version` for --version/-version, else touches `marker`.
std::string fake_helper_script(const std::string& version, const std::filesystem::path& marker,
                               const std::string& version_line = {});

// Packs the folder's entries (relative names) with zip or `tar -cJ`.
std::string zip_folder(const std::filesystem::path& folder, const std::vector<std::string>& entries);
std::string tar_xz_folder(const std::filesystem::path& folder, const std::vector<std::string>& entries);

std::string sha256_hex(const std::string& bytes);

// What a publication may get wrong.
struct ReleaseFaults {
    bool foreign_signature = false;  // the list signed by a key the program does not trust
    bool changed_byte = false;       // the archive served differs from its signed digest
    bool no_checksum_line = false;
    std::optional<std::size_t> drop_after;  // the archive's connection cut after this many bytes
    bool unsafe_entry = false;              // an archive entry named "../escape"

    static ReleaseFaults foreign() { return with(&ReleaseFaults::foreign_signature); }
    static ReleaseFaults changed() { return with(&ReleaseFaults::changed_byte); }
    static ReleaseFaults no_line() { return with(&ReleaseFaults::no_checksum_line); }
    static ReleaseFaults unsafe() { return with(&ReleaseFaults::unsafe_entry); }
    static ReleaseFaults cut(std::size_t after) {
        ReleaseFaults f;
        f.drop_after = after;
        return f;
    }

  private:
    static ReleaseFaults with(bool ReleaseFaults::*flag) {
        ReleaseFaults f;
        f.*flag = true;
        return f;
    }
};

class ReleaseWorld {
  public:
    ReleaseWorld();
    ~ReleaseWorld();

    HttpTestServer& server() { return *server_; }
    GpgHome& gpg() { return gpg_; }
    const std::filesystem::path& files() const { return files_.path(); }
    // Where a fake helper of that name records that it ran.
    std::filesystem::path marker(const std::string& helper) const { return markers_.path() / helper; }

    std::string ytdlp_key_fpr, gallery_key_fpr, node_key_fprs[2], maker_key_fpr, foreign_key_fpr;

    using Faults = ReleaseFaults;

    // yt-dlp <tag>: the API answer, SHA2-256SUMS(.sig) and yt-dlp_linux.zip.
    void publish_ytdlp(const std::string& tag, const ReleaseFaults& faults = ReleaseFaults());
    // gallery-dl <version>: the Codeberg answer (tag "v<version>"), SHA256SUMS(.sig), gallery-dl.bin.
    void publish_gallery(const std::string& version, const ReleaseFaults& faults = ReleaseFaults());
    // Node.js: index.json with these LTS versions (each with a linux-x64 build), and the files of the newest.
    void publish_node(const std::vector<std::string>& lts_versions,
                      const ReleaseFaults& faults = ReleaseFaults());

    // The maker's signed list naming one ffmpeg build for `system` ("linux x86_64"): the build packs the
    // system's ffmpeg (or a fake when it is missing, or when `fake` is set) as bin/ffmpeg beside bin/ffprobe.
    void publish_ffmpeg(const std::string& version, std::uint64_t sequence,
                        const ReleaseFaults& faults = ReleaseFaults(),
                        const std::string& system = "linux x86_64", bool fake = true);
    // A list of the maker's, signed, with this text.
    void publish_builds_list(const std::string& text, bool foreign = false);

    // The sources file (JSON) pointing the program at this server with this world's keys.
    std::filesystem::path write_sources(bool with_gallery_key = true) const;
    std::string archive_path(const std::string& helper) const;

  private:
    std::string routed(const std::string& path, std::string bytes, const Faults& faults, bool archive);

    TempDir files_{"release-world"};
    TempDir markers_{"markers"};
    GpgHome gpg_;
    std::unique_ptr<HttpTestServer> server_;
    std::map<std::string, std::string> archive_paths_;
};

}  // namespace kzo::testing
