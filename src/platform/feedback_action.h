// Connects the feedback mail to the running system: what the environment is, which computer
// this is, and handing the finished mail link to the user's mail program.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/feedback_report.h"
#include "core/records/models.h"

namespace quenwick::FeedbackAction {

// The machine's vendor and product name, "?" when the system does not say.
std::string modelIdentifier();

// The environment the mail describes, with one line per disk in the given order.
FeedbackReport::Environment environment(const std::vector<DiskInfo>& disks);

// Hands the mail link to the mail program; true when one accepted it. With the development
// variable QWK_MAILTO_OUT set, writes the link to that file instead and answers whether the
// write succeeded.
bool openMailApp(const FeedbackReport::Environment& env);

// The parts behind the operations above, with the system seams passed in.

// The build number when `executable` runs from an installed prefix (<prefix>/bin/quenwick with
// <prefix>/share/quenwick beside it); empty for a build tree or any other place.
std::string buildDetail(const std::filesystem::path& executable, std::string_view buildNumber);

// `mailtoOut` is the value of QWK_MAILTO_OUT as the development switch lets it through;
// `open` asks the desktop to open a URL.
bool openMailApp(const FeedbackReport::Environment& env,
                 const std::optional<std::string>& mailtoOut,
                 const std::function<bool(const std::string& url)>& open);

// Replaces `path` with `text` so that a reader sees the old file or the whole new one; the new
// file is readable by its owner only. True when every step succeeded.
bool writeAtomically(const std::filesystem::path& path, const std::string& text);

}  // namespace quenwick::FeedbackAction
