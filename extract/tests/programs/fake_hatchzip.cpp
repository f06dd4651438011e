// A stand-in for HatchZip in the tests. It speaks HatchZip's command line (extract --output=DIR -y -q --
// ARCHIVE), its exit codes, its progress file "<archive>.hatchzip" and the HATCHZIP_PASSWORD variable, and
// does what the plan file "<archive>.plan" says, one step a line:
//   record PATH          write the arguments, the working folder and the password variable to PATH
//   file REL TEXT        write TEXT into the output folder at REL
//   bytes REL N          write N bytes at REL
//   link REL TARGET      make a symbolic link at REL
//   progress / done      create / delete the progress file
//   stderr TEXT          print TEXT on standard error
//   sleep MS             wait
//   exit N               end with status N
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 6 || args[0] != "extract" || args[1].rfind("--output=", 0) != 0 || args[2] != "-y" ||
        args[3] != "-q" || args[4] != "--") {
        std::cerr << "error: bad command line\n";
        return 2;
    }
    fs::path output = args[1].substr(9);
    fs::path archive = args[5];
    std::ifstream plan(archive.string() + ".plan");
    std::string line;
    while (std::getline(plan, line)) {
        std::istringstream in(line);
        std::string step;
        in >> step;
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        auto split = [&](std::string& a, std::string& b) {
            auto space = rest.find(' ');
            a = rest.substr(0, space);
            b = space == std::string::npos ? std::string() : rest.substr(space + 1);
        };
        if (step == "record") {
            std::ofstream out(rest);
            for (const auto& a : args) out << "arg " << a << "\n";
            out << "cwd " << fs::current_path().string() << "\n";
            const char* pw = std::getenv("HATCHZIP_PASSWORD");
            out << (pw ? "password " + std::string(pw) : std::string("password-unset")) << "\n";
        } else if (step == "file" || step == "bytes") {
            std::string rel, text;
            split(rel, text);
            if (step == "bytes") text = std::string(std::stoul(text), 'b');
            fs::create_directories((output / rel).parent_path());
            std::ofstream(output / rel, std::ios::binary) << text;
        } else if (step == "link") {
            std::string rel, target;
            split(rel, target);
            fs::create_directories((output / rel).parent_path());
            fs::create_symlink(target, output / rel);
        } else if (step == "progress") {
            std::ofstream(archive.string() + ".hatchzip") << "state";
        } else if (step == "done") {
            fs::remove(archive.string() + ".hatchzip");
        } else if (step == "stderr") {
            std::cerr << rest << "\n";
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
        } else if (step == "exit") {
            return std::stoi(rest);
        }
    }
    return 0;
}
