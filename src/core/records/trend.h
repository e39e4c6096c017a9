// A disk's history as series of values over time, one series per value the history keeps, for
// the plots in the window and the forecasts drawn from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quenwick {

struct TrendPoint {
    std::chrono::system_clock::time_point date;
    double value = 0;  // the reading as shown: a percentage, a count or bytes
    // The exact unsigned 128-bit counter behind a counter series (in its own unit: data units
    // for NVMe data written); zero for percentage series.
    std::uint64_t counterLow = 0, counterHigh = 0;

    bool operator==(const TrendPoint&) const = default;
};

struct TrendSeries {
    enum class Unit { percent, count, bytes };

    std::string key;  // "wear", "spare", "mediaErrors", "written", ...: the metric row's key
    Unit unit = Unit::percent;
    // An error counter: any rise is an event worth marking on the plot.
    bool marksSteps = false;
    std::vector<TrendPoint> points;  // oldest first

    bool operator==(const TrendSeries&) const = default;
};

}  // namespace quenwick
