// Everything about one disk: its name and connection, the verdict, why it could not be read or
// its metrics and history, and what to do next.
#pragma once

#include <string>
#include <vector>

#include "app/views/rounded_panel.h"
#include "core/records/models.h"

namespace quenwick {

class SelfTestController;

class DiskCard : public RoundedPanel {
    Q_OBJECT

  public:
    // `selfTests`: where the card's self-test controls send their requests; none without it.
    explicit DiskCard(const DiskInfo& disk, SelfTestController* selfTests = nullptr,
                      QWidget* parent = nullptr);
    const DiskInfo& disk() const { return disk_; }

    // The strings with repeats removed, each kept where it first occurs.
    static std::vector<std::string> unique(const std::vector<std::string>& lines);

  private:
    QWidget* makeTitleRow();
    QWidget* makeReasonSection();
    QWidget* makeMetricTiles(const ReadOutcome& reading);
    QWidget* makeHistorySection(const HistoryStatus& history);

    DiskInfo disk_;
};

}  // namespace quenwick
