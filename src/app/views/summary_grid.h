// One row per disk (its verdict at a glance) in columns that follow the width; pressing a row
// asks for that disk's card.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "core/health_judge.h"
#include "core/models.h"

namespace quenwick {

class SummaryRow : public QAbstractButton {
    Q_OBJECT

  public:
    explicit SummaryRow(const DiskInfo& disk, QWidget* parent = nullptr);
    const std::string& diskId() const { return id_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The subtitle with spaces made unbreakable except right after a " · " separator.
    static std::string breakOnlyAtSeparators(const std::string& subtitle);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    std::string id_;
    Verdict verdict_;
};

class SummaryGrid : public QWidget {
    Q_OBJECT

  public:
    explicit SummaryGrid(QWidget* parent = nullptr);
    void setDisks(const std::vector<DiskInfo>& disks);

  signals:
    void diskChosen(const QString& id);
};

}  // namespace quenwick
