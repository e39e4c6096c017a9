#include "watch/check_runner.h"

#include <glib.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../helper/temp_dir.h"

namespace quenwick::Watch {
namespace {

using namespace std::chrono;
using quenwick::testing::TempDir;

// Runs the default main context until `done` holds or `limit` has passed.
template <typename Done>
bool iterateUntil(Done done, milliseconds limit = seconds(10)) {
    const auto deadline = steady_clock::now() + limit;
    while (!done() && steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return done();
}

// A check that hangs (a read blocked on a dying disk) is stopped at its limit and said so; the
// next check starts at once and runs to its end.
TEST(WatchCheckRunner, AHangingCheckIsStoppedAndTheNextRunsOnTime) {
    TempDir dir;
    // The first run hangs, every later one leaves a mark and ends.
    const std::string script =
        dir.write("check.sh",
                  "#!/bin/sh\n"
                  "if [ -e '" +
                      dir.path("first") + "' ]; then touch '" + dir.path("second") +
                      "'; exit 0; fi\n"
                      "echo $$ > '" +
                      dir.path("first") +
                      "'\n"
                      "exec sleep 600\n",
                  true);
    std::vector<std::string> said;
    CheckRunner runner(
        {script}, milliseconds(300), [](int) { return false; },
        [&](const std::string& line) { said.push_back(line); });

    ASSERT_EQ(runner.start(), CheckRunner::Start::started);
    EXPECT_EQ(runner.start(), CheckRunner::Start::busy);
    ASSERT_TRUE(iterateUntil([&] { return !runner.running(); }));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("ran longer than"), std::string::npos) << said[0];

    // The hung process is gone, not left behind.
    std::string pidText = dir.read("first");
    const pid_t hung = std::stoi(pidText);
    EXPECT_TRUE(iterateUntil([&] { return ::kill(hung, 0) != 0; })) << "still running: " << hung;

    ASSERT_EQ(runner.start(), CheckRunner::Start::started);
    EXPECT_TRUE(iterateUntil([&] { return !runner.running(); }));
    EXPECT_TRUE(std::filesystem::exists(dir.path("second")));
    EXPECT_EQ(said.size(), 1u) << said.back();
}

TEST(WatchCheckRunner, ACheckThatFailsIsSaidAndOneThatCannotStartIsNamed) {
    std::vector<std::string> said;
    CheckRunner failing(
        {"/bin/sh", "-c", "exit 3"}, seconds(30), [](int) { return false; },
        [&](const std::string& line) { said.push_back(line); });
    ASSERT_EQ(failing.start(), CheckRunner::Start::started);
    ASSERT_TRUE(iterateUntil([&] { return !failing.running(); }));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("one check could not run to its end"), std::string::npos) << said[0];

    CheckRunner missing(
        {"/nonexistent/quenwick"}, seconds(30), [](int) { return false; },
        [](const std::string&) {});
    std::string why;
    EXPECT_EQ(missing.start(&why), CheckRunner::Start::failed);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(missing.running());
}

}  // namespace
}  // namespace quenwick::Watch
