#include "platform/update_fetch.h"

#include <gtest/gtest.h>

#include "core/base/build_info.h"

namespace quenwick {
namespace {

using UpdateCheck::FetchOutcome;

TEST(UpdateFetch, AnswersThroughTheBuiltModule) {
    // A host name with a space is refused before any connection: an answer that can only come
    // from the module's own checks.
    EXPECT_EQ(
        UpdateFetch::latestVersion(std::filesystem::path(build::buildFetchModule), "not a host", 1),
        FetchOutcome::noAnswer());
    // A name under .invalid never resolves: the endpoint is not reached.
    EXPECT_EQ(UpdateFetch::latestVersion(std::filesystem::path(build::buildFetchModule),
                                         "updates.example.invalid", 1),
              FetchOutcome::unreachable());
}

TEST(UpdateFetch, AMissingOrDamagedModuleCountsAsNotReached) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(UpdateFetch::latestVersion(std::nullopt, "example.org", 1),
              FetchOutcome::unreachable());
    EXPECT_EQ(UpdateFetch::latestVersion(std::filesystem::path("/nonexistent/quenwick-fetch.so"),
                                         "example.org", 1),
              FetchOutcome::unreachable());
    // A loadable library without the entry.
    EXPECT_EQ(UpdateFetch::latestVersion(std::filesystem::path(build::buildWatchModule),
                                         "example.org", 1),
              FetchOutcome::unreachable());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no update query module"), std::string::npos) << said;
    EXPECT_NE(said.find("cannot load /nonexistent/quenwick-fetch.so"), std::string::npos) << said;
    EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
}

}  // namespace
}  // namespace quenwick
