// The window's first frame with a long history: 8 disks with 60 readings each, so every card
// builds its four trend plots. The clock stops at the first painted card, that is once the cards
// with their plots are built and on screen, not at the empty window before the scan's answer.
// (Not at the first painted plot: the first card's plots sit below the fold of a window of the
// usual size, and a widget that is scrolled out of sight is never painted.)
// With --weeks=N each disk also has N weekly readings before those 60, as the long-term history
// keeps them (--weeks=260: five years). The disks and their trends are made by the scan function,
// on the scan's own thread, where the program reads the history and builds the trends.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "core/history/history_file.h"
#include "core/history/trends.h"
#include "core/text/l10n.h"
#include "first_frame.h"

namespace {

using namespace quenwick;

std::vector<DiskInfo> disksWithHistory(int weeks) {
    using namespace std::chrono;
    const auto start = sys_days{2025y / 12 / 1} + hours{9};
    std::vector<DiskInfo> disks;
    for (int d = 0; d < 8; ++d) {
        std::vector<HistoryEntry> entries;
        SMARTReading r;
        r.availableSpare = 100;
        r.spareThreshold = 10;
        r.temperatureCelsius = 40;
        for (int w = 0; w < weeks; ++w) {
            r.percentageUsed = std::uint8_t(1 + d * w / (weeks + 1));
            r.mediaErrors = Counter128{0, 0};
            r.dataUnitsWritten = Counter128{std::uint64_t(w) * 3'800, 0};
            r.powerOnHours = Counter128{std::uint64_t(w) * 19, 0};
            entries.emplace_back(start - days{7 * (weeks - w)}, "W" + std::to_string(w), r);
        }
        for (int i = 0; i < 60; ++i) {
            r.percentageUsed = std::uint8_t(2 + d + i / 8);
            r.mediaErrors = Counter128{std::uint64_t(i > 50 ? d : 0), 0};
            r.dataUnitsWritten = Counter128{1'000'000 + std::uint64_t(i) * 120'000, 0};
            r.powerOnHours = Counter128{5000 + std::uint64_t(i) * 50, 0};
            entries.emplace_back(start + days{i * 6}, "L" + std::to_string(i), r);
        }
        HistoryComparison c;
        c.previousDate = entries[entries.size() - 2].date;
        DiskInfo disk("nvme" + std::to_string(d) + "n1", "Bench NVMe " + std::to_string(d),
                      d == 0 ? Connection::builtIn() : Connection::externalPCIe(), 1000204886016,
                      true, {}, ReadOutcome::read(r), HistoryStatus::compared(c));
        disk.trends = Trends::fromHistory(entries);
        disks.push_back(std::move(disk));
    }
    return disks;
}

}  // namespace

int main(int argc, char** argv) {
    firstframe::start();
    int weeks = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--weeks=", 8) == 0) weeks = std::atoi(argv[i] + 8);
    }
    QApplication app(argc, argv);
    firstframe::watch(app, "quenwick::DiskCard");
    L10n::initialize();

    DiskStore store(
        [weeks](const std::optional<HistoryStore>&) { return disksWithHistory(weeks); });
    store.setHistoryStoreProvider([] { return std::optional<HistoryStore>(); });
    MainWindow window(store);
    window.show();
    store.rescan();
    return app.exec();
}
