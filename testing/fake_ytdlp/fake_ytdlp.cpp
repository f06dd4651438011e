// A stand-in for yt-dlp (or gallery-dl, by the name it is started under) driven by a script, so the video
// runs can be tested offline: the script file named by KZO_FAKE_SCRIPT holds sections, each "[when TEXT]"
// (some argument is TEXT, or with "*TEXT" contains it), "[once when TEXT]" (used one time only) or
// "[default]"; the
// first that matches runs its commands:
//   out TEXT        a line on standard output        err TEXT      a line on standard error
//   cat PATH        a file onto standard output      write EXT N   N bytes at the output template's EXT
//   writets EXT N   N MPEG-TS packets there           sleep MS      a pause
//   copy EXT PATH   the file at PATH copied to the output template's EXT
//   need PATH       ends with status 3 and an ERROR line unless PATH exists
//   save SRC DEST   the file SRC copied to DEST (both after expansion)
//   long N TEXT     a line of TEXT and N more bytes "x"          bytes HEX  a line of raw bytes
//   grandchild MS   a child that keeps standard output open for MS (its id in grandchild.pid)
//   hang            waits until it is ended          exit N        ends with status N
//   wait PATH       waits until PATH exists
// In texts, {out:EXT} is the "-o" template with EXT put in, {arg:NAME} the argument after NAME. Every run
// records its arguments (from /proc/self/cmdline), its environment and its process id as run-N.* in the
// folder KZO_FAKE_RECORD.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> g_args;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string arg_after(const std::string& name) {
    for (std::size_t i = 0; i + 1 < g_args.size(); ++i)
        if (g_args[i] == name) return g_args[i + 1];
    return {};
}

std::string output_for(const std::string& ext) {
    std::string tmpl = arg_after("-o"), out;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl.compare(i, 7, "%(ext)s") == 0) {
            out += ext;
            i += 6;
        } else if (tmpl.compare(i, 2, "%%") == 0) {
            out += '%';
            ++i;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

std::string expand(std::string text) {
    for (std::size_t at; (at = text.find('{')) != std::string::npos;) {
        std::size_t close = text.find('}', at);
        if (close == std::string::npos) break;
        std::string key = text.substr(at + 1, close - at - 1), value;
        if (key.rfind("out:", 0) == 0)
            value = output_for(key.substr(4));
        else if (key.rfind("arg:", 0) == 0)
            value = arg_after(key.substr(4));
        else
            value = "<" + key + ">";
        text.replace(at, close - at + 1, value);
    }
    return text;
}

int record_run(const std::string& folder) {
    int n = 1;
    while (::access((folder + "/run-" + std::to_string(n) + ".args").c_str(), F_OK) == 0) ++n;
    std::string base = folder + "/run-" + std::to_string(n);
    std::string cmdline = read_file("/proc/self/cmdline");
    std::ofstream args(base + ".args.tmp", std::ios::binary);
    for (char c : cmdline) args << (c == '\0' ? '\n' : c);
    args.close();
    std::ofstream env(base + ".env");
    for (char** e = environ; *e; ++e) env << *e << "\n";
    std::ofstream(base + ".pid") << ::getpid() << "\n";
    std::rename((base + ".args.tmp").c_str(), (base + ".args").c_str());
    return n;
}

bool matches(const std::string& header, const std::string& folder, int index) {
    if (header == "[default]") return true;
    bool once = header.rfind("[once when ", 0) == 0;
    std::size_t from = once ? 11 : header.rfind("[when ", 0) == 0 ? 6 : std::string::npos;
    if (from == std::string::npos || header.back() != ']') return false;
    std::string text = header.substr(from, header.size() - from - 1);
    // "*TEXT": some argument contains TEXT; else some argument is TEXT.
    const bool inside = !text.empty() && text[0] == '*';
    if (inside) text.erase(0, 1);
    bool found = false;
    for (std::size_t i = 1; i < g_args.size(); ++i)
        found = found || (inside ? g_args[i].find(text) != std::string::npos : g_args[i] == text);
    if (!found || !once) return found;
    std::string mark = folder + "/once-" + std::to_string(index);
    int fd = ::open(mark.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void write_bytes(const std::string& path, long count, bool ts) {
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < count; ++i) {
        if (ts) {
            std::string packet(188, '\0');
            packet[0] = 0x47;
            out << packet;
        } else {
            out << 'x';
        }
    }
}

int run_command(const std::string& line) {
    std::size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : expand(line.substr(space + 1));
    if (word == "out") {
        std::cout << rest << "\n" << std::flush;
    } else if (word == "err") {
        std::cerr << rest << "\n" << std::flush;
    } else if (word == "cat") {
        std::cout << read_file(rest) << std::flush;
    } else if (word == "write" || word == "writets") {
        std::istringstream in(rest);
        std::string ext;
        long count = 0;
        in >> ext >> count;
        write_bytes(output_for(ext), count, word == "writets");
    } else if (word == "copy") {
        std::size_t gap = rest.find(' ');
        std::ofstream(output_for(rest.substr(0, gap)), std::ios::binary) << read_file(rest.substr(gap + 1));
    } else if (word == "long") {
        std::size_t gap = rest.find(' ');
        std::cout << rest.substr(gap + 1) << std::string(std::stoul(rest.substr(0, gap)), 'x') << "\n"
                  << std::flush;
    } else if (word == "bytes") {
        std::string raw;
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
            raw += static_cast<char>(std::stoi(rest.substr(i, 2), nullptr, 16));
        std::cout << raw << "\n" << std::flush;
    } else if (word == "save") {
        std::size_t gap = rest.find(' ');
        std::ofstream(rest.substr(gap + 1), std::ios::binary) << read_file(rest.substr(0, gap));
    } else if (word == "need") {
        if (::access(rest.c_str(), F_OK) != 0) {
            std::cerr << "ERROR: " << rest << " is missing\n" << std::flush;
            return 3;
        }
    } else if (word == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
    } else if (word == "grandchild") {
        pid_t child = ::fork();
        if (child == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
            std::_Exit(0);
        }
        if (const char* folder = std::getenv("KZO_FAKE_RECORD"))
            std::ofstream(std::string(folder) + "/grandchild.pid") << child << "\n";
    } else if (word == "wait") {
        while (::access(rest.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (word == "hang") {
        while (true) ::pause();
    } else if (word == "exit") {
        return std::atoi(rest.c_str());
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
    const char* script = std::getenv("KZO_FAKE_SCRIPT");
    const char* folder = std::getenv("KZO_FAKE_RECORD");
    if (!script || !folder) return 2;
    record_run(folder);
    std::istringstream lines(read_file(script));
    std::string line;
    bool active = false, done = false;
    int index = 0;
    while (!done && std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (active) break;
            active = matches(line, folder, ++index);
            continue;
        }
        if (!active) continue;
        int status = run_command(line);
        if (status >= 0) return status;
    }
    return 0;
}
