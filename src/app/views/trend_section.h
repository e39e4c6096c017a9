// The plots of a disk's history series and, when the wear has a pace, the endurance forecast.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "core/records/trend.h"

namespace quenwick {

// Null when no series has readings on two different days.
QWidget* makeTrendSection(const std::vector<TrendSeries>& trends, const std::string& locale);

}  // namespace quenwick
