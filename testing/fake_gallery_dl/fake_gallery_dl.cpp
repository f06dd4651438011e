// A stand-in for gallery-dl (and for yt-dlp's flat playlist mode) that the tests link or copy under the
// helper's name. It does what "<program>.script" beside it says and appends what it was given (arguments,
// environment, /proc/self/cmdline) to "<program>.calls".
//
// Script lines: "version <text>" (printed for --version), "[listing]" / "[download]" / "[info]" (what
// follows is for a run with "--print" or "--flat-playlist", with neither, or with "--extractor-info"),
// "out <text>", "err <text>", "file <path> <content>" (made below the --directory folder), "sleep <ms>",
// "grandchild <ms>" (a child that holds the output open), "long <n>" (a line of n bytes), "count <n>
// <text>" (n lines, "{i}" counting from 1), "exit <code>". Texts take \t, \n, \\ and \xHH; "{dest}" is
// the --directory folder.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string unescape(const std::string& text, const std::string& dest) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 6, "{dest}") == 0) {
            out += dest;
            i += 5;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            if (c == 't') {
                out += '\t';
            } else if (c == 'n') {
                out += '\n';
            } else if (c == 'x' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

void record(const fs::path& calls, const std::vector<std::string>& args) {
    std::ofstream out(calls, std::ios::app | std::ios::binary);
    out << "run\n";
    for (const std::string& a : args) out << "arg\t" << a << "\n";
    for (char** e = environ; *e; ++e) out << "env\t" << *e << "\n";
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::stringstream text;
    text << cmdline.rdbuf();
    std::string line = text.str();
    for (char& c : line)
        if (c == '\0') c = ' ';
    out << "cmdline\t" << line << "\n";
    out << "end\n";
}

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int run_line(const std::string& word, const std::string& rest, const std::string& dest) {
    if (word == "out") {
        write_out(unescape(rest, dest));
    } else if (word == "err") {
        std::fprintf(stderr, "%s\n", unescape(rest, dest).c_str());
        std::fflush(stderr);
    } else if (word == "file") {
        const std::size_t space = rest.find(' ');
        const fs::path path = fs::path(dest) / unescape(rest.substr(0, space), dest);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << (space == std::string::npos ? "" : rest.substr(space + 1));
    } else if (word == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
    } else if (word == "grandchild") {
        if (::fork() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
            std::_Exit(0);
        }
    } else if (word == "count") {
        const std::size_t space = rest.find(' ');
        const std::string text = rest.substr(space + 1);
        for (unsigned long i = 1, n = std::stoul(rest.substr(0, space)); i <= n; ++i) {
            std::string line = unescape(text, dest);
            for (std::size_t at; (at = line.find("{i}")) != std::string::npos;)
                line.replace(at, 3, std::to_string(i));
            write_out(line);
        }
    } else if (word == "long") {
        write_out(std::string(std::stoul(rest), 'x'));
    } else if (word == "exit") {
        return std::stoi(rest);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path self = argv[0];
    std::vector<std::string> args(argv + 1, argv + argc);
    record(fs::path(self.string() + ".calls"), args);
    std::string dest;
    std::string kind = "[download]";
    bool version = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--directory" && i + 1 < args.size()) dest = args[i + 1];
        if (args[i] == "--print" || args[i] == "--flat-playlist") kind = "[listing]";
        if (args[i] == "--extractor-info") kind = "[info]";
        if (args[i] == "--version") version = true;
    }
    std::ifstream script(self.string() + ".script");
    std::string line;
    std::string section;
    while (std::getline(script, line)) {
        if (line == "[listing]" || line == "[download]" || line == "[info]") {
            section = line;
            continue;
        }
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "version") {
            if (version) write_out(rest);
            continue;
        }
        if (version) continue;
        if (!section.empty() && section != kind) continue;
        if (const int code = run_line(word, rest, dest); code >= 0) return code;
    }
    return 0;
}
