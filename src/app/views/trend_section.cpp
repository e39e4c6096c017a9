/*
 * Builds the trends section as a parentless widget that the caller must parent or delete. Series
 * that pass Trends::isPlottable each get a TrendPlot in an adaptive grid, and the endurance
 * forecast, when there is one, goes in a label under the grid.
 */
#include "app/views/trend_section.h"

#include <QVBoxLayout>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/adaptive_grid_layout.h"
#include "app/views/text_label.h"
#include "app/views/trend_plot.h"
#include "core/history/trends.h"
#include "core/present/presentation.h"

namespace quenwick {

QWidget* makeTrendSection(const std::vector<TrendSeries>& trends, const std::string& locale) {
    // These pointers into trends live only for this call; each TrendPlot takes its own copy of the
    // series.
    std::vector<const TrendSeries*> plotted;
    for (const TrendSeries& series : trends) {
        if (Trends::isPlottable(series)) plotted.push_back(&series);
    }
    if (plotted.empty()) return nullptr;

    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("trends"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("trendPlots"));
    auto* layout = new AdaptiveGridLayout(250, 12, grid);
    for (const TrendSeries* series : plotted) layout->addWidget(new TrendPlot(*series, locale));
    column->addWidget(grid);
    // The forecast is built from every series, not only the plotted ones.
    if (auto forecast = Presentation::enduranceForecast(trends, locale)) {
        auto* label = new TextLabel(*forecast, QWFont::body());
        label->setObjectName(QStringLiteral("forecast"));
        column->addWidget(label);
    }
    return box;
}

}  // namespace quenwick
