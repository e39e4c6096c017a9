// Renders the main window offscreen in every state, light and dark, to PNG files for people to
// look at. The language follows the environment (run once with LANGUAGE=ja for Japanese), and
// QWK_ICON_THEME names a desktop icon theme to set first (say Adwaita), to see that none of the
// window's symbols come from it.
//
//   quenwick_screenshots <directory> [prefix]
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScrollArea>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/self_test_controller.h"
#include "app/theme/appearance.h"
#include "app/views/content_view.h"
#include "app/views/feedback_window.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

using namespace quenwick;

namespace {

std::atomic<bool> releaseScans{false};

// Never finishes on its own: shows the scanning state until the program ends.
std::vector<DiskInfo> endlessScan(const std::optional<HistoryStore>&) {
    while (!releaseScans) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return {};
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

bool save(const QPixmap& pixmap, const QString& path) {
    bool ok = pixmap.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    // Tall pictures also in screen-sized parts, easier to look at.
    const int part = 900 * pixmap.devicePixelRatio();
    if (pixmap.height() > part + part / 4) {
        for (int top = 0, index = 1; top < pixmap.height(); top += part, ++index) {
            QString partPath = path;
            partPath.replace(QStringLiteral(".png"), QStringLiteral("-part%1.png").arg(index));
            ok = pixmap.copy(0, top, pixmap.width(), part).save(partPath) && ok;
        }
    }
    return ok;
}

struct Shot {
    QString name;
    std::vector<DiskInfo> disks;
    bool scanning = false;
    bool slow = false;
    int width = 720;
    bool wholeColumn = false;  // the whole scrolled content, not just what the window shows
    // Runs once the disks are shown, before the picture.
    std::function<void(ContentView&)> prepare = {};
};

bool render(const Shot& shot, const QString& path) {
    DiskStore store(shot.scanning ? DiskStore::ScanFunction(endlessScan)
                                  : DiskStore::ScanFunction([d = shot.disks](auto&) { return d; }));
    store.setHistoryStoreProvider([] { return std::optional<HistoryStore>(); });
    store.setSystemDescriber([] { return std::string("Screenshot"); });
    if (shot.slow) store.setSlowAfter(std::chrono::milliseconds(0));
    MainWindow window(store);
    window.resize(shot.width, window.height());
    window.show();
    store.rescan();
    if (!shot.scanning) {
        while (store.isScanning()) QTest::qWait(10);
    }
    settle();
    if (shot.prepare) {
        shot.prepare(*window.contentView());
        settle();
    }
    if (!shot.wholeColumn) {
        const bool ok = save(window.grab(), path);
        // Let a held scan finish so the next picture finds a free worker thread.
        releaseScans = true;
        while (store.isScanning()) QTest::qWait(10);
        releaseScans = false;
        return ok;
    }
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("scroll"));
    QWidget* column = scroll->widget();
    window.resize(shot.width, column->heightForWidth(column->width()) + window.height() -
                                  scroll->viewport()->height() + 2);
    settle();
    return save(column->grab(), path);
}

// Names as long as real ones get: model numbers without spaces, a 60-character name, and a
// disk with many volumes.
std::vector<DiskInfo> longNames() {
    DiskInfo wdc = fixtures::unreadableUsbBridge();
    wdc.bsdName = "sdc";
    wdc.productName = "WDC WD40EFRX-68N32N0";
    wdc.usbEnclosureName.reset();
    DiskInfo seagate = fixtures::sataNotSupported();
    DiskInfo sixty = fixtures::sataNotSupported();
    sixty.bsdName = "sdd";
    sixty.productName = "SAMSUNG-MZVL21T0HCLR-00BH1-ENTERPRISE-EDITION-WITH-HEATSINK1";
    DiskInfo volumes = fixtures::cautionWorn();
    volumes.volumeNames = {"Filesystem root", "home",     "Backup",          "Photo Library",
                           "Music",           "Projects", "Virtual Machines"};
    return {fixtures::healthyBuiltIn(), volumes, wdc, seagate, sixty};
}

// The newest self-test on both kinds of disk: an extended pass told as news since the last
// check, and a failure that names its address.
std::vector<DiskInfo> selfTests() {
    DiskInfo nvme = fixtures::healthyBuiltIn();
    const SelfTestResult pass{SelfTestKind::extendedTest, SelfTestOutcome::passed, 4660,
                              std::nullopt};
    if (const SMARTReading* r = nvme.outcome.reading()) {
        SMARTReading reading = *r;
        reading.selfTest = NvmeSelfTestLog{};
        reading.selfTest->newest = pass;
        nvme.outcome = ReadOutcome::read(reading);
    }
    if (nvme.history && nvme.history->comparison()) {
        HistoryComparison c = *nvme.history->comparison();
        c.selfTest = SelfTestNews{pass, c.previousDate + std::chrono::days(3)};
        nvme.history = HistoryStatus::compared(c);
    }
    DiskInfo sata = fixtures::sataDanger();
    if (const AtaReading* r = sata.outcome.ataReading()) {
        AtaReading reading = *r;
        reading.newestSelfTest = NewestSelfTest{
            SelfTestResult{SelfTestKind::shortTest, SelfTestOutcome::failed, 29990, 123456789}};
        // The log decoder reports the same entry as a failure that counts, so the card also
        // shows the finding a real log of this kind gives (status 7: a read element failed).
        reading.selfTestFailure = AtaSelfTestFailure{1, 7, 29990, 1};
        sata.outcome = ReadOutcome::readAta(reading);
    }
    return {nvme, sata};
}

// Answers at once: every request is accepted, and the disk reports what the scene needs.
class SceneTransport : public SelfTestTransport {
  public:
    explicit SceneTransport(DiskInfo progress) : progress_(std::move(progress)) {}
    void send(const std::string&, int, SendDone done) override {
        platform::SelfTestMode::Sent sent;
        sent.kind = platform::SelfTestMode::Sent::Kind::answered;
        sent.answer.code = QW_SELF_TEST_OK;
        sent.answer.info.short_minutes = 2;
        sent.answer.info.extended_minutes = 112;  // the controller's EDSTT
        done(sent);
    }
    void poll(const std::string&, PollDone done) override { done(progress_); }

  private:
    DiskInfo progress_;
};

// An extended test started from the window, the disk at 40 % on the first look; beside it a
// SATA disk that offers its tests.
void runningTest(ContentView& view) {
    SelfTestController* tests = view.selfTests();
    std::vector<std::function<void()>> scheduled;
    auto now = std::chrono::steady_clock::now();
    tests->setTransport(std::make_unique<SceneTransport>(fixtures::nvmeSelfTests(2, 40)));
    tests->setClock([&now] { return now; });
    tests->setScheduler([&scheduled](std::chrono::milliseconds, std::function<void()> task) {
        scheduled.push_back(std::move(task));
    });
    tests->start(fixtures::nvmeSelfTests().bsdName, SelfTestRunKind::extendedTest);
    now += std::chrono::seconds(SelfTests::pollSeconds);
    for (auto& task : std::exchange(scheduled, {})) task();
    // Later looks are not part of the picture.
    tests->setScheduler([](std::chrono::milliseconds, std::function<void()>) {});
    tests->setClock([] { return std::chrono::steady_clock::now(); });
}

bool renderFeedback(FeedbackReport::Step step, const QString& path) {
    FeedbackReport::Environment env{
        "1.0", "", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "QEMU Standard PC", {}};
    for (const DiskInfo& disk : fixtures::all())
        env.disks.emplace_back(disk, L10n::currentLocale());
    FeedbackWindow::shared().seams().environment = [](const char*) {
        return std::optional<std::string>();
    };
    FeedbackWindow::shared().show(env, step);
    settle();
    FeedbackChooser* window = FeedbackWindow::shared().window();
    const bool ok = window && save(window->grab(), path);
    if (window) window->close();
    settle();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    L10n::initialize();
    if (const QString theme = qEnvironmentVariable("QWK_ICON_THEME"); !theme.isEmpty())
        QIcon::setThemeName(theme);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <directory> [prefix]\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(directory);
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : QString::fromStdString(L10n::preferredLanguage());

    const std::vector<Shot> shots = {
        {"window", fixtures::all()},
        // The README's picture: NVMe and SATA disks read, one behind a USB adapter that is not.
        {"readme",
         {fixtures::healthyBuiltIn(), fixtures::sataHealthyCable(), fixtures::cautionWorn(),
          fixtures::sataDanger(), fixtures::unreadableUsbBridge()}},
        {"all", fixtures::all(), false, false, 720, true},
        {"narrow", fixtures::all(), false, false, 640, true},
        {"wide", fixtures::all(), false, false, 1200, true},
        {"one", {fixtures::healthyBuiltIn()}, false, false, 720, true},
        {"sata", fixtures::sata(), false, false, 720, true},
        {"trends", {fixtures::yearOfReadings(), fixtures::twoReadings()}, false, false, 720, true},
        {"trends-wide", {fixtures::yearOfReadings()}, false, false, 1200, true},
        {"trends-5-years", {fixtures::fiveYearsOfReadings()}, false, false, 720, true},
        {"empty", {}},
        {"scanning", {}, true},
        {"slow", {}, true, true},
        {"long-narrow", longNames(), false, false, 640, true},
        {"long", longNames(), false, false, 720, true},
        {"long-wide", longNames(), false, false, 1200, true},
        {"self-test-results", selfTests(), false, false, 720, true},
        {"self-test-running",
         {fixtures::nvmeSelfTests(), fixtures::sataSelfTests()},
         false,
         false,
         720,
         true,
         runningTest},
    };
    bool ok = true;
    for (const bool dark : {false, true}) {
        Appearance::instance().setOverride(dark);
        for (const Shot& shot : shots) {
            const QString path = QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(directory, prefix, dark ? "dark" : "light", shot.name);
            ok = render(shot, path) && ok;
        }
        const struct {
            const char* name;
            FeedbackReport::Step step;
        } pages[] = {{"feedback-choose", FeedbackReport::Step::choose()},
                     {"feedback-browser", FeedbackReport::Step::browser(false)},
                     {"feedback-failed", FeedbackReport::Step::browser(true)}};
        for (const auto& page : pages) {
            const QString path = QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(directory, prefix, dark ? "dark" : "light", page.name);
            ok = renderFeedback(page.step, path) && ok;
        }
    }
    return ok ? 0 : 1;
}
