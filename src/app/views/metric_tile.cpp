#include "app/views/metric_tile.h"

#include <QVBoxLayout>
#include <utility>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/gauge_bar.h"
#include "app/views/text_label.h"

namespace quenwick {

MetricTile::MetricTile(const MetricRow& row, QWidget* parent)
    : RoundedPanel(10, QWColor::tileBackground, {}, parent), row_(row) {
    setObjectName(QStringLiteral("tile-") + QString::fromStdString(row.key));
    // A group named by its label; its texts and bar are read inside it.
    setAccessibleName(QString::fromStdString(row.label));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);

    auto* label = new TextLabel(row.label, QWFont::heading(), QWColor::secondaryText);
    label->setObjectName(QStringLiteral("label"));
    column->addWidget(label);
    const Split parts = split(QString::fromStdString(row.value));
    auto* value = new TextLabel(parts.figure, QWFont::metricValue());
    value->setObjectName(QStringLiteral("value"));
    column->addWidget(value);
    if (!parts.note.isEmpty()) {
        auto* note = new TextLabel(parts.note, QWFont::secondary(), QWColor::secondaryText);
        note->setObjectName(QStringLiteral("valueNote"));
        column->addWidget(note);
    }
    if (row.gauge) {
        auto* bar = new GaugeBar(*row.gauge);
        bar->setObjectName(QStringLiteral("gauge"));
        bar->setAccessibleName(QString::fromStdString(row.label));
        // The bar widget is 18 high for its marker: 4 around the 10-high bar. With 1 more the
        // bar has its own 3 plus the tile's 2 on each side.
        column->addSpacing(1);
        column->addWidget(bar);
        column->addSpacing(1);
    }
    auto* explanation = new TextLabel(row.explanation, QWFont::secondary(), QWColor::secondaryText);
    explanation->setObjectName(QStringLiteral("explanation"));
    column->addWidget(explanation);
    column->addStretch(1);
}

MetricTile::Split MetricTile::split(const QString& value) {
    // The catalog's own forms: "X (note)" in English, "X（note）" in Japanese.
    for (const auto& [open, close] : {std::pair{QStringLiteral(" ("), QStringLiteral(")")},
                                      std::pair{QStringLiteral("（"), QStringLiteral("）")}}) {
        const qsizetype at = value.indexOf(open);
        if (at <= 0 || !value.endsWith(close)) continue;
        return {value.left(at),
                value.mid(at + open.size(), value.size() - at - open.size() - close.size())};
    }
    return {value, {}};
}

}  // namespace quenwick
