/*
 * Builds a small release site on a local HTTP server: throwaway GPG keys, helper programs made of
 * shell scripts, their archives, checksum lists and signatures. The constructor starts the server
 * and makes the keys, which the publish functions then need. Publishing a helper packs it, puts
 * its hash in a list, signs the list and routes the results, with the faults choosing what is
 * spoiled on the way. write_sources puts the server's addresses and the public keys into one JSON
 * file.
 */
#include "testing/release_world.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

// A failure is recorded in the running test and the caller carries on with an empty string, which
// looks the same as a command that printed nothing.
std::string run_checked(platform::ProcessSpec spec) {
    auto result = platform::run_process(spec);
    if (!result || !result->succeeded()) {
        ADD_FAILURE() << spec.program << " failed: " << (result ? result->err : result.error().text);
        return {};
    }
    return result->out;
}

// Quotes s for JSON. Line ends must be escaped because an armoured key has many lines and a JSON
// string may not hold a raw one.
std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Makes the parent folders first. The stream is a temporary, so the file is closed before its
// permissions change; the default lets only the owner read and write, and scripts pass owner_all
// to be runnable.
void write_file(const fs::path& path, const std::string& bytes,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, perms);
}

// args holds the program first and then its arguments, so it must not be empty. Running inside the
// folder keeps the entry names in the archive relative.
std::string pack(const fs::path& folder, const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = args.front();
    spec.args.assign(args.begin() + 1, args.end());
    spec.working_folder = folder;
    return run_checked(spec);
}

}  // namespace

GpgHome::GpgHome() {
    // The longest name this gives is like "/tmp/kg999999", 13 characters.
    std::random_device rd;
    // Short: the agent's socket path must fit in a socket address.
    home_ = fs::path("/tmp") / ("kg" + std::to_string(rd() % 1000000));
    fs::create_directories(home_);
    // gpg complains about a home folder that others can open.
    fs::permissions(home_, fs::perms::owner_all);
}

// The agent that gpg starts for this home outlives the gpg calls, so it is told to quit before its
// folder is removed. Errors are dropped on both steps, as a destructor has no caller to give them
// to.
GpgHome::~GpgHome() {
    platform::ProcessSpec spec;
    spec.program = "gpgconf";
    spec.args = {"--kill", "gpg-agent"};
    spec.environment = {{"GNUPGHOME", home_.string()}};
    (void)platform::run_process(spec);
    std::error_code ec;
    fs::remove_all(home_, ec);
}

// Runs gpg on this home's own keyring and returns its standard output. Batch mode and loopback
// pinentry keep it from waiting for a person at a dialog; input, when given, becomes its standard
// input.
std::string GpgHome::gpg(const std::vector<std::string>& args, const std::optional<std::string>& input) {
    platform::ProcessSpec spec;
    spec.program = "gpg";
    spec.args = {"--batch", "--quiet", "--pinentry-mode", "loopback", "--passphrase", ""};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.environment = {{"GNUPGHOME", home_.string()}};
    spec.stdin_data = input;
    spec.time_limit = std::chrono::minutes(2);
    return run_checked(spec);
}

// Makes a key that does not expire and returns its fingerprint, or an empty string when the
// listing shows none. The uid has to match one key only, since the first "fpr" record is taken;
// that one belongs to the primary key and subkeys follow it. In "fpr:::::::::ABCD:" the empty
// fields are skipped and the next colon ends the value, leaving "ABCD".
std::string GpgHome::make_key(const std::string& uid, const std::string& algo, const std::string& usage) {
    gpg({"--quick-gen-key", uid, algo, usage, "never"});
    std::string listing = gpg({"--with-colons", "--list-keys", uid});
    std::size_t fpr = listing.find("\nfpr:");
    if (fpr == std::string::npos) return {};
    std::size_t start = listing.find_first_not_of(':', fpr + 5);
    return listing.substr(start, listing.find(':', start) - start);
}

void GpgHome::add_signing_subkey(const std::string& fingerprint, const std::string& algo) {
    gpg({"--quick-add-key", fingerprint, algo, "sign", "never"});
}

std::string GpgHome::export_key(const std::string& fingerprint) {
    return gpg({"--armor", "--export", fingerprint});
}

// Signs data from standard input and returns the detached signature, which "--output -" sends to
// standard output. Both inserts go to the front, so the final order is the extra options,
// "--armor", then the fixed ones.
std::string GpgHome::sign(const std::string& key, const std::string& data, bool armour,
                          const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--local-user", key, "--detach-sign", "--output", "-"};
    if (armour) args.insert(args.begin(), "--armor");
    args.insert(args.begin(), extra.begin(), extra.end());
    return gpg(args, data);
}

// The script answers a version question and exits before it reaches touch. Any other call creates
// the marker and prints "ran", so the marker's presence tells that the helper was really run. The
// version line and the marker path stand in single quotes and must not contain one.
std::string fake_helper_script(const std::string& version, const fs::path& marker,
                               const std::string& version_line) {
    const std::string line = version_line.empty() ? version : version_line;
    return "#!/bin/sh\ncase \"$1\" in --version|-version) echo '" + line + "'; exit 0;; esac\ntouch '" +
           marker.string() + "'\necho ran\n";
}

// Returns the bytes of a zip of the named entries, with symbolic links kept as links. The file is
// removed after reading because zip adds to an archive that already exists, and entries of an
// earlier call would stay in it.
std::string zip_folder(const fs::path& folder, const std::vector<std::string>& entries) {
    fs::path out = folder / "out.zip";
    std::vector<std::string> args{"zip", "-q", "-r", "-y", out.string()};
    args.insert(args.end(), entries.begin(), entries.end());
    pack(folder, args);
    auto bytes = platform::read_file(out);
    fs::remove(out);
    return bytes ? *bytes : std::string();
}

// Works like zip_folder, with tar and xz compression. The entries are named one by one, so the
// output file in the same folder does not end up inside itself.
std::string tar_xz_folder(const fs::path& folder, const std::vector<std::string>& entries) {
    fs::path out = folder / "out.tar.xz";
    std::vector<std::string> args{"tar", "-cJf", out.string()};
    args.insert(args.end(), entries.begin(), entries.end());
    pack(folder, args);
    auto bytes = platform::read_file(out);
    fs::remove(out);
    return bytes ? *bytes : std::string();
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char d[32];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &len, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, the high half first: 0x3f takes index 3 and then 15, giving
    // "3f".
    for (unsigned char c : d) {
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
    return out;
}

// When the server does not start, the failure is recorded and no keys are made. Publishing needs
// both, so a test has to stop at that point.
ReleaseWorld::ReleaseWorld() {
    auto server = HttpTestServer::start();
    if (!server) {
        ADD_FAILURE() << server.error();
        return;
    }
    server_ = std::move(*server);
    maker_key_fpr = gpg_.make_key("maker <maker@test>", "ed25519");
    ytdlp_key_fpr = gpg_.make_key("yt-dlp <ytdlp@test>", "rsa2048");
    // This primary key may only certify, so the list signatures come from the subkey added next. A
    // check that knows only primary keys does not accept them.
    gallery_key_fpr = gpg_.make_key("gallery <gallery@test>", "rsa2048", "cert");
    gpg_.add_signing_subkey(gallery_key_fpr, "rsa2048");
    node_key_fprs[0] = gpg_.make_key("node one <node1@test>", "ed25519");
    node_key_fprs[1] = gpg_.make_key("node two <node2@test>", "rsa2048");
    // write_sources leaves this key out, so a list signed with it carries a correct signature by a
    // key that the sources do not name.
    foreign_key_fpr = gpg_.make_key("foreign <foreign@test>", "rsa2048");
}

ReleaseWorld::~ReleaseWorld() = default;

// Serves bytes at path and returns the address. Only archives get ranges and the transfer faults;
// lists and signatures go out whole. The bytes are a copy taken after the caller has hashed them,
// so a changed archive no longer fits its checksum line.
std::string ReleaseWorld::routed(const std::string& path, std::string bytes, const Faults& faults,
                                 bool archive) {
    TestReply reply;
    reply.ranges = archive;
    // Flips the lowest bit of the middle byte, index 5 of 10. The length stays the same, so the
    // size does not give the change away.
    if (archive && faults.changed_byte && !bytes.empty()) bytes[bytes.size() / 2] ^= 0x01;
    if (archive && faults.drop_after) {
        // The cut reply comes first and the whole one second. Both have ranges on, so a client can
        // ask for just the rest.
        TestReply cut = reply;
        cut.body = bytes;
        cut.drop_after = faults.drop_after;
        TestReply whole = reply;
        whole.body = bytes;
        server_->route_sequence(path, {cut, whole});
    } else {
        reply.body = bytes;
        server_->route(path, reply);
    }
    return server_->url(path);
}

void ReleaseWorld::publish_ytdlp(const std::string& tag, const Faults& faults) {
    fs::path dir = files_.path() / ("yt-dlp-" + tag);
    write_file(dir / "yt-dlp_linux", fake_helper_script(tag, marker("yt-dlp")), fs::perms::owner_all);
    write_file(dir / "_internal" / "base_library.zip", "library of " + tag);
    std::vector<std::string> entries{"yt-dlp_linux", "_internal"};
    // The extra file lies beside the packed folder and enters the archive as "../escape", so an
    // unpacker that followed the name would write outside its target.
    if (faults.unsafe_entry) {
        write_file(files_.path() / "escape", "outside");
        entries.push_back("../escape");
    }
    const std::string archive = zip_folder(dir, entries);
    const std::string base = "/dl/yt-dlp/" + tag + "/";
    // The line for another file stays in the list, so without the archive's own line the list is
    // still filled and correctly signed but has no hash for the archive.
    std::string list = faults.no_checksum_line ? "" : sha256_hex(archive) + "  yt-dlp_linux.zip\n";
    list += sha256_hex("other") + "  yt-dlp.exe\n";
    // The signature covers the exact text of the list, so the list must be complete by now.
    const std::string signature =
        gpg_.sign(faults.foreign_signature ? foreign_key_fpr : ytdlp_key_fpr, list, false);
    std::string zip_url = routed(base + "yt-dlp_linux.zip", archive, faults, true);
    archive_paths_["yt-dlp"] = base + "yt-dlp_linux.zip";
    std::string list_url = routed(base + "SHA2-256SUMS", list, faults, false);
    std::string sig_url = routed(base + "SHA2-256SUMS.sig", signature, faults, false);
    // The addresses are those returned by routed. With the digest null, the archive's checksum is
    // found only in the signed list.
    std::string answer =
        "{\"id\": 1, \"tag_name\": " + json_text(tag) + ", \"body\": \"notes\", \"assets\": [" +
        "{\"name\": \"SHA2-256SUMS\", \"browser_download_url\": " + json_text(list_url) + "}," +
        "{\"name\": \"SHA2-256SUMS.sig\", \"browser_download_url\": " + json_text(sig_url) + "}," +
        "{\"name\": \"yt-dlp_linux.zip\", \"digest\": null, \"browser_download_url\": " + json_text(zip_url) +
        "}]}";
    server_->route("/api/repos/yt-dlp/yt-dlp/releases/latest", reply_with(200, {}, answer));
}

void ReleaseWorld::publish_gallery(const std::string& version, const Faults& faults) {
    // With drop_after the script grows by 4096 lines of 1025 bytes, 4198400 bytes in all. They are
    // shell comments, so the script behaves as before.
    std::string program = fake_helper_script(version, marker("gallery-dl"));
    // Large enough for a cut transfer to leave a part file to resume.
    if (faults.drop_after)
        for (int i = 0; i < 4096; ++i) program += "# " + std::string(1022, 'p') + "\n";
    const std::string base = "/dl/gallery-dl/v" + version + "/";
    // The asterisk is sha256sum's mark for binary mode and not part of the file name.
    std::string list = faults.no_checksum_line ? "" : sha256_hex(program) + " *gallery-dl.bin\n";
    const std::string signature =
        gpg_.sign(faults.foreign_signature ? foreign_key_fpr : gallery_key_fpr, list, true);
    std::string bin_url = routed(base + "gallery-dl.bin", program, faults, true);
    archive_paths_["gallery-dl"] = base + "gallery-dl.bin";
    std::string list_url = routed(base + "SHA256SUMS", list, faults, false);
    std::string sig_url = routed(base + "SHA256SUMS.sig", signature, faults, false);
    std::string answer =
        "{\"tag_name\": " + json_text("v" + version) + ", \"assets\": [" +
        "{\"name\": \"SHA256SUMS\", \"browser_download_url\": " + json_text(list_url) + "}," +
        "{\"name\": \"SHA256SUMS.sig\", \"browser_download_url\": " + json_text(sig_url) + "}," +
        "{\"name\": \"gallery-dl.bin\", \"browser_download_url\": " + json_text(bin_url) + "}]}";
    server_->route("/api/v1/repos/mikf/gallery-dl/releases/latest", reply_with(200, {}, answer));
}

// Lists all the given versions in the index but packs and routes only the newest. Versions must be
// numbers joined by dots, since std::stoi throws on anything else.
void ReleaseWorld::publish_node(const std::vector<std::string>& lts_versions, const Faults& faults) {
    std::string index = "[";
    std::string newest;
    // Splits "22.10.0" into {22, 10, 0}. Vectors compare number by number, so it ranks above
    // "22.9.1", which compared as text would win.
    auto numbers = [](const std::string& v) {
        std::vector<int> out;
        for (std::size_t i = 0; i <= v.size();) {
            std::size_t dot = v.find('.', i);
            out.push_back(std::stoi(v.substr(i, dot == std::string::npos ? dot : dot - i)));
            if (dot == std::string::npos) break;
            i = dot + 1;
        }
        return out;
    };
    for (const std::string& v : lts_versions) {
        if (index.size() > 1) index += ",";
        index +=
            "{\"version\": \"v" + v + "\", \"files\": [\"linux-x64\", \"win-x64-zip\"], \"lts\": \"Jod\"}";
        if (newest.empty() || numbers(v) > numbers(newest)) newest = v;
    }
    // The highest version is not a long-term one and has no archive here, so a client that goes by
    // number alone asks for a path this function does not route.
    index += ",{\"version\": \"v99.0.0\", \"files\": [\"linux-x64\"], \"lts\": false}]";
    server_->route("/node/index.json", reply_with(200, {}, index));
    if (newest.empty()) return;
    const std::string top = "node-v" + newest + "-linux-x64";
    fs::path dir = files_.path() / ("node-" + newest);
    write_file(dir / top / "bin" / "node", fake_helper_script("v" + newest, marker("node")),
               fs::perms::owner_all);
    write_file(dir / top / "README.md", "node " + newest);
    const std::string archive = tar_xz_folder(dir, {top});
    const std::string base = "/node/v" + newest + "/";
    std::string list = faults.no_checksum_line ? "" : sha256_hex(archive) + "  " + top + ".tar.xz\n";
    // Signing with the second of the two keys means that a check which tries only the first one
    // fails.
    const std::string signature =
        gpg_.sign(faults.foreign_signature ? foreign_key_fpr : node_key_fprs[1], list, false);
    // The index carries no addresses, so a client has to build them from the version and these
    // paths must keep this layout.
    routed(base + top + ".tar.xz", archive, faults, true);
    archive_paths_["node"] = base + top + ".tar.xz";
    routed(base + "SHASUMS256.txt", list, faults, false);
    routed(base + "SHASUMS256.txt.sig", signature, faults, false);
}

// Signs and serves the text as it is, so even a malformed list can be given a correct signature.
void ReleaseWorld::publish_builds_list(const std::string& text, bool foreign) {
    server_->route("/kzo/ffmpeg-builds.txt", reply_with(200, {}, text));
    server_->route("/kzo/ffmpeg-builds.txt.sig",
                   reply_with(200, {}, gpg_.sign(foreign ? foreign_key_fpr : maker_key_fpr, text, true)));
}

void ReleaseWorld::publish_ffmpeg(const std::string& version, std::uint64_t sequence,
                                  const ReleaseFaults& faults, const std::string& system, bool fake) {
    // "7.1.2" gives the branch "7.1" and the folder "ffmpeg-n7.1.2-3-gabc123-linux64-lgpl-7.1".
    const std::string branch = version.substr(0, version.rfind('.'));
    const std::string top = "ffmpeg-n" + version + "-3-gabc123-linux64-lgpl-" + branch;
    fs::path dir = files_.path() / ("ffmpeg-" + version);
    // Unless fake is set, the machine's own ffmpeg is packed when there is one, and running it
    // does not create the marker. ffprobe is the script in both cases.
    if (!fake && fs::exists("/usr/bin/ffmpeg")) {
        fs::create_directories(dir / top / "bin");
        fs::copy_file("/usr/bin/ffmpeg", dir / top / "bin" / "ffmpeg", fs::copy_options::overwrite_existing);
    } else {
        write_file(dir / top / "bin" / "ffmpeg",
                   fake_helper_script("ffmpeg version n" + version, marker("ffmpeg")), fs::perms::owner_all);
    }
    write_file(dir / top / "bin" / "ffprobe", fake_helper_script(version, marker("ffprobe")),
               fs::perms::owner_all);
    write_file(dir / top / "doc" / "readme.txt", "ffmpeg " + version);
    const std::string archive = tar_xz_folder(dir, {top});
    const std::string url = routed("/dl/ffmpeg/" + top + ".tar.xz", archive, faults, true);
    archive_paths_["ffmpeg"] = "/dl/ffmpeg/" + top + ".tar.xz";
    std::string list = "# checked builds\nkzo-ffmpeg-builds 1\nsequence " + std::to_string(sequence) + "\n";
    // Without the build line the list keeps its header and the mesa line, so it is signed and
    // filled but offers no ffmpeg.
    if (!faults.no_checksum_line)
        list += "build " + system + " " + version + " " + sha256_hex(archive) + " " + url + "\n";
    list += "mesa windows x86_64 3.4.5 " + sha256_hex("m") +
            " 10 https://h/m.7z x64/opengl32.dll=" + sha256_hex("o") + "\n";
    publish_builds_list(list, faults.foreign_signature);
}

// Gives the path of the helper's latest published archive, or an empty string for one not
// published yet.
std::string ReleaseWorld::archive_path(const std::string& helper) const {
    auto it = archive_paths_.find(helper);
    return it == archive_paths_.end() ? std::string() : it->second;
}

// Needs only the server and the keys, so it may be called before or after publishing. A second
// call replaces the file, for instance to leave the gallery key empty.
fs::path ReleaseWorld::write_sources(bool with_gallery_key) const {
    // Exporting runs gpg through a method that is not const, though it leaves the keys as they
    // are.
    GpgHome& gpg = const_cast<GpgHome&>(gpg_);
    std::string text =
        "{\"ytdlp_api\": " + json_text(server_->url("/api/repos/yt-dlp/yt-dlp/releases/latest")) +
        ", \"ytdlp_site\": " + json_text(server_->url("")) +
        ", \"gallery_api\": " + json_text(server_->url("/api/v1/repos/mikf/gallery-dl/releases/latest")) +
        ", \"node_dist\": " + json_text(server_->url("/node/")) +
        ", \"builds_list\": " + json_text(server_->url("/kzo/ffmpeg-builds.txt")) +
        ", \"maker_key\": " + json_text(gpg.export_key(maker_key_fpr)) +
        ", \"ytdlp_key\": " + json_text(gpg.export_key(ytdlp_key_fpr)) +
        ", \"gallery_key\": " + json_text(with_gallery_key ? gpg.export_key(gallery_key_fpr) : "") +
        ", \"node_keys\": [" + json_text(gpg.export_key(node_key_fprs[0])) + ", " +
        json_text(gpg.export_key(node_key_fprs[1])) + "]}";
    fs::path file = files_.path() / "sources.json";
    write_file(file, text);
    return file;
}

}  // namespace kzo::testing
