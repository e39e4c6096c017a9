// Advice on what to do next for a disk, and the addresses of the help and repair pages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/models.h"

namespace quenwick {

struct NextStep {
    enum class Action { openTimeMachine, openAppleRepair };

    std::string key;  // localisation key of the advice sentence
    std::optional<Action> action;

    const std::string& id() const { return key; }
    std::string text() const;
    bool operator==(const NextStep&) const = default;
};

namespace NextSteps {
std::vector<NextStep> steps(const DiskInfo& disk);
// Opens the user's backup tool: a URI that platform::openURL understands.
std::string timeMachineSettingsURL();
std::string appleRepairURL(const std::string& language);
}  // namespace NextSteps

namespace Help {
std::string pageURL(const std::string& language);
}

}  // namespace quenwick
