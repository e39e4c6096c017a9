// One row per disk (its verdict at a glance) in columns that follow the width; pressing a row
// asks for that disk's card.
#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QWidget>
#include <vector>

#include "core/health/health_judge.h"
#include "core/records/models.h"

namespace quenwick {

class SymbolView;
class TextLabel;
class TwoLineLabel;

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

    // Whether a row this wide shows the disk's title without shortening it and breaks its
    // subtitle only between words.
    bool showsNamesWhole(int width) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    static constexpr int paddingX = 14;
    static constexpr int paddingY = 10;
    static constexpr int spacing = 10;
    static constexpr int minimumGap = 6;
    static constexpr int lineGap = 2;

    struct Geometry {
        int height = 0;
        int namesWidth = 0;
        int verdictWidth = 0;
        int titleHeight = 0;
        int subtitleHeight = 0;
        int verdictHeight = 0;
    };
    Geometry geometryFor(int width) const;
    // Worked out afresh; geometryFor() remembers it per width, as the layouts above ask the
    // same widths many times before the first frame and each answer lays out every text.
    Geometry measure(int width) const;
    int verdictWidth(bool wrapped) const;

    std::string id_;
    Verdict verdict_;
    SymbolView* symbol_ = nullptr;
    TwoLineLabel* title_ = nullptr;
    TwoLineLabel* subtitle_ = nullptr;
    TextLabel* verdictLabel_ = nullptr;
    mutable QHash<int, Geometry> geometries_;
    mutable int verdictWidths_[2] = {-1, -1};  // on one line, wrapped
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
