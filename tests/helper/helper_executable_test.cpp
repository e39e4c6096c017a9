// The built quenwick-smart-helper itself: refused arguments read nothing and exit non-zero;
// accepted names each get one line, also when the node is missing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace quenwick::testing {
namespace {

const std::string kHelper = std::string(QUENWICK_BUILD_DIR) + "/src/helper/quenwick-smart-helper";
const std::string kSelfTestHelper =
    std::string(QUENWICK_BUILD_DIR) + "/src/helper/quenwick-self-test-helper";

struct HelperRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

HelperRun runHelper(const std::vector<std::string>& args, const std::string& program = kHelper) {
    TempDir dir;
    const std::string out = dir.path("out"), err = dir.path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    HelperRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = dir.read("out");
    run.err = dir.read("err");
    return run;
}

TEST(HelperExecutable, RefusesAnythingButControllerNames) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"nvme0n1"},
        {"../nvme0"},
        {"/dev/nvme0"},
        {""},
        {"nvme" + std::string(100, '1')},
        {std::string(100000, 'x')},
        {"nvme\xef\xbc\x90"},
        {"--help"},
        {"-v", "nvme0"},
        {"nvme0", "nvme1n1"},
        std::vector<std::string>(33, "nvme999"),
        {"sda1"},
        {"sd"},
        {"../sda"},
        {"sdA"},
        {"/dev/sda"},
        {"sda", "sdb1"},
        std::vector<std::string>(40, "sdzzz"),
    };
    for (const auto& args : refused) {
        const HelperRun r = runHelper(args);
        EXPECT_EQ(r.exitStatus, 2) << (args.empty() ? "<none>" : args[0].substr(0, 20));
        EXPECT_EQ(r.out, "") << "nothing read, nothing printed";
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(HelperExecutable, OneLinePerControllerAlsoWhenTheNodeIsMissing) {
    // No machine has 999 NVMe controllers: lstat answers ENOENT (2).
    // The disks are read at once and each line is printed when its disk is done, so the lines
    // come in any order.
    const HelperRun r = runHelper({"nvme999", "nvme998", "nvme997"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(sortedLines(r.out),
              (std::vector<std::string>{"nvme997 2 2 -", "nvme998 2 2 -", "nvme999 2 2 -"}));
    EXPECT_TRUE(r.out.ends_with("\n"));
    EXPECT_EQ(r.err, "");
    // The same for ATA names; no machine has 18,278 disks.
    const HelperRun ata = runHelper({"sdzzz", "nvme999"});
    EXPECT_EQ(ata.exitStatus, 0);
    EXPECT_EQ(sortedLines(ata.out), (std::vector<std::string>{"nvme999 2 2 -", "sdzzz 2 2 -"}));
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i) names.push_back("nvme9" + std::to_string(10 + i));
    const HelperRun many = runHelper(names);
    EXPECT_EQ(many.exitStatus, 0);
    EXPECT_EQ(std::count(many.out.begin(), many.out.end(), '\n'), 32);
}

// The self-test helper takes one action and one disk, nothing more: the read helper's names do not
// start a test, and neither does a captive or conveyance test it does not offer.
TEST(SelfTestHelperExecutable, TakesExactlyOneActionAndOneDisk) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"short"},
        {"sda"},
        {"sda", "short"},
        {"short", "sda", "sdb"},
        {"short", "sda", "short"},
        {"captive", "sda"},
        {"conveyance", "sda"},
        {"Short", "sda"},
        {"short ", "sda"},
        {"--short", "sda"},
        {"short", "sda1"},
        {"short", "/dev/sda"},
        {"extended", "nvme0n1"},
        {"stop", "../nvme0"},
        {"stop", ""},
        {"", "sda"},
    };
    for (const auto& args : refused) {
        const HelperRun r = runHelper(args, kSelfTestHelper);
        EXPECT_EQ(r.exitStatus, 2) << (args.empty() ? "<none>" : args[0] + " ...");
        EXPECT_EQ(r.out, "") << "nothing opened, nothing printed";
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
    // A name the kernel does not have: refused at the node, with its line (ENOENT 2).
    for (const std::string action : {"short", "extended", "stop"}) {
        const HelperRun r = runHelper({action, "nvme999"}, kSelfTestHelper);
        EXPECT_EQ(r.exitStatus, 0) << action;
        EXPECT_EQ(r.out, "nvme999 2 2 0 0 0 0 0\n") << action;
        const HelperRun ata = runHelper({action, "sdzzz"}, kSelfTestHelper);
        EXPECT_EQ(ata.out, "sdzzz 2 2 0 0 0 0 0\n") << action;
    }
}

}  // namespace
}  // namespace quenwick::testing
