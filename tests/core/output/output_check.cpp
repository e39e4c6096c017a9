/*
 * Runs one fixture checker script through python3 on a text written to a temporary file, gathering
 * the script's combined output and its exit status.
 */
#include "output_check.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace quenwick::testing {

namespace {
// Single-quotes a word for the shell; each ' inside becomes '\'' so that it's turns into
// 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

CheckRun runChecker(const std::string& script, const std::vector<std::string>& leadingArgs,
                    const std::string& text) {
    namespace fs = std::filesystem;
    static int serial = 0;
    const fs::path file =
        fs::temp_directory_path() /
        ("quenwick-check-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::ofstream(file, std::ios::binary) << text;
    // Debian's own interpreter: a python3 earlier on PATH (pyenv, a venv) lacks the packages.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string command = python + " -I " + quoted(std::string(QUENWICK_FIXTURES) + "/" + script);
    for (const auto& arg : leadingArgs) command += " " + quoted(arg);
    // 2>&1 sends the script's error output into messages as well.
    command += " " + quoted(file.string()) + " 2>&1";
    CheckRun run;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            run.messages.append(buffer.data(), n);
        }
        const int status = ::pclose(pipe);
        // status stays -1 when popen fails or the script did not exit normally.
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    fs::remove(file);
    return run;
}

}  // namespace quenwick::testing
