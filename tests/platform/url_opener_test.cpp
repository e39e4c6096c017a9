#include "platform/url_opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace quenwick {
namespace {

namespace fs = std::filesystem;

// A private desktop: XDG data and configuration directories under one temporary folder, empty
// unless a test installs a handler. GIO caches what it reads, so every check runs in a freshly
// started child (the "threadsafe" death-test style re-executes the test program).
class Desktop {
  public:
    // The test program re-executes itself for each check and runs the test body again up to
    // that check; the child finds the parent's folder through the environment and leaves it.
    Desktop() {
        if (const char* inherited = std::getenv(rootVariable)) {
            root_ = inherited;
            return;
        }
        char pattern[] = "/tmp/qwk-opener-XXXXXX";
        root_ = mkdtemp(pattern);
        owner_ = true;
        setenv(rootVariable, root_.c_str(), 1);
        for (const char* dir :
             {"data-home/applications", "data-dirs", "config-home", "config-dirs", "out"}) {
            fs::create_directories(root_ / dir);
        }
    }
    ~Desktop() {
        if (!owner_) return;
        unsetenv(rootVariable);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Points GIO at this desktop only; called in the child.
    void activate() const {
        setenv("XDG_DATA_HOME", (root_ / "data-home").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "data-dirs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config-home").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "config-dirs").c_str(), 1);
        unsetenv("GTK_USE_PORTAL");
        unsetenv("GIO_USE_PORTALS");
        setenv("GIO_USE_VFS", "local", 1);
    }

    // An application that records its first argument (or "ran") in out/<id>.
    void installApp(const std::string& id, const std::string& mimeTypes) const {
        const auto script = root_ / (id + ".sh");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"${1:-ran}\" > '"
                              << (root_ / "out" / id).string() << ".tmp' && mv '"
                              << (root_ / "out" / id).string() << ".tmp' '"
                              << (root_ / "out" / id).string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(root_ / "data-home/applications" / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << script.string()
            << " %u\n"
            << (mimeTypes.empty() ? "" : "MimeType=" + mimeTypes + "\n") << "NoDisplay=true\n";
    }

    void makeDefault(const std::string& mimeType, const std::string& id) const {
        std::ofstream(root_ / "config-home/mimeapps.list") << "[Default Applications]\n"
                                                           << mimeType << "=" << id << ".desktop\n";
    }

    // What the application `id` received, waiting up to five seconds for it to run.
    std::string received(const std::string& id) const {
        const auto file = root_ / "out" / id;
        for (int i = 0; i < 100 && !fs::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    static constexpr const char* rootVariable = "QWK_TEST_OPENER_ROOT";
    fs::path root_;
    bool owner_ = false;
};

// Runs openURL in a fresh process on the given desktop; its exit code is the answer.
#define EXPECT_OPEN_ANSWERS(desktop, uri, answer)        \
    EXPECT_EXIT(                                         \
        {                                                \
            (desktop).activate();                        \
            std::exit(platform::openURL(uri) ? 1 : 0);   \
        },                                               \
        ::testing::ExitedWithCode((answer) ? 1 : 0), "") \
        << (uri)

class UrlOpener : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    Desktop desktop;
};

TEST_F(UrlOpener, AnswersFalseWithoutAnyHandler) {
    const std::vector<std::string> uris = {
        "mailto:a@example.com?subject=Hi%20there&body=x",
        "MAILTO:a@example.com",
        "desktop-entry:org.gnome.DejaDup",
        "desktop-entry:",
        "",
        "x-quenwick-unknown:thing",
    };
    for (const auto& uri : uris) EXPECT_OPEN_ANSWERS(desktop, uri, false);
}

TEST_F(UrlOpener, MailLinkReachesTheDefaultMailProgramUnchanged) {
    desktop.installApp("fake-mail", "x-scheme-handler/mailto;");
    desktop.makeDefault("x-scheme-handler/mailto", "fake-mail");
    const std::string uri = "mailto:a@example.com?subject=Report%20test&body=A%0AB%26C";
    EXPECT_OPEN_ANSWERS(desktop, uri, true);
    EXPECT_EQ(desktop.received("fake-mail"), uri);
}

TEST_F(UrlOpener, WebPageGoesToTheSchemeHandler) {
    desktop.installApp("fake-browser", "x-scheme-handler/https;");
    desktop.makeDefault("x-scheme-handler/https", "fake-browser");
    EXPECT_OPEN_ANSWERS(desktop, std::string("https://example.invalid/help/en/"), true);
    EXPECT_EQ(desktop.received("fake-browser"), "https://example.invalid/help/en/");
}

TEST_F(UrlOpener, DesktopEntryLaunchesOnlyThatEntry) {
    desktop.installApp("org.example.Backup", "");
    EXPECT_OPEN_ANSWERS(desktop, std::string("desktop-entry:org.example.Backup.desktop"), false);
    EXPECT_OPEN_ANSWERS(desktop, std::string("desktop-entry:org.example.Other"), false);
    EXPECT_OPEN_ANSWERS(desktop, std::string("desktop-entry:org.example.Backup"), true);
    EXPECT_EQ(desktop.received("org.example.Backup"), "ran");
}

}  // namespace
}  // namespace quenwick
