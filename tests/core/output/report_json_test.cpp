#include "core/output/report_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/health/health_judge.h"
#include "core/present/stable_keys.h"
#include "core/text/l10n.h"
#include "output_check.h"
#include "output_fixture.h"

namespace quenwick {
namespace {

using nlohmann::json;
using testing::composedIn;

const std::string kSchema = std::string(QUENWICK_SOURCE_DIR) + "/docs/report-json.schema.json";

std::string fixtureDocument() {
    return ReportJson::document(testing::outputFixtureFacts(), testing::outputFixtureDisks(),
                                L10n::currentLocale());
}

json parsed(const std::string& text) {
    return json::parse(text);
}

const json& diskNamed(const json& doc, const std::string& device) {
    for (const json& d : doc.at("disks")) {
        if (d.at("device") == device) return d;
    }
    ADD_FAILURE() << "no disk " << device;
    static const json none;
    return none;
}

class ReportJsonLanguages : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ReportJsonLanguages, FixtureMachineValidatesAgainstTheSchema) {
    const auto [language, locale] = GetParam();
    const std::string doc = composedIn(language, locale, fixtureDocument);
    ASSERT_EQ(doc.back(), '\n');
    const auto run = testing::runChecker("check_json_schema.py", {kSchema}, doc);
    EXPECT_EQ(run.status, 0) << run.messages << doc;
    EXPECT_EQ(parsed(doc).at("language"), language);
}
INSTANTIATE_TEST_SUITE_P(Languages, ReportJsonLanguages,
                         ::testing::Values(std::pair{"en", "en_US"}, std::pair{"ja", "ja_JP"}),
                         [](const auto& info) { return std::string(info.param.first); });

// The schema must turn away what a consumer could not rely on, or validating says nothing.
TEST(ReportJson, SchemaRefusesBrokenDocuments) {
    const json good = parsed(fixtureDocument());
    const std::vector<std::pair<const char*, std::function<void(json&)>>> breakages = {
        {"verdict outside the set", [](json& d) { d["disks"][0]["verdict"] = "ok"; }},
        {"verdict missing", [](json& d) { d["disks"][0].erase("verdict"); }},
        {"counter as a fraction", [](json& d) { d["disks"][1]["reading"]["mediaErrors"] = 1.5; }},
        {"counter digits with a sign",
         [](json& d) { d["disks"][1]["reading"]["errorLogEntries"] = "-18446744073709551616"; }},
        {"negative size", [](json& d) { d["disks"][0]["sizeBytes"] = -1; }},
        {"reading and reason together",
         [](json& d) { d["disks"][0]["unreadable"] = d["disks"][3]["unreadable"]; }},
        {"counter as a number", [](json& d) { d["disks"][1]["reading"]["mediaErrors"] = 5; }},
        {"serial missing", [](json& d) { d["disks"][2].erase("serial"); }},
        {"judged count past 32 bits",
         [](json& d) { d["disks"][2]["reading"]["udmaCrcErrors"] = 281474976710655ull; }},
        {"localised reason key", [](json& d) { d["disks"][3]["unreadable"]["reason"] = "権限"; }},
        {"other schema version", [](json& d) { d["schemaVersion"] = 2; }},
    };
    for (const auto& [name, breakIt] : breakages) {
        json broken = good;
        breakIt(broken);
        const auto run = testing::runChecker("check_json_schema.py", {kSchema}, broken.dump());
        EXPECT_EQ(run.status, 1) << name << ": " << run.messages;
    }
}

// New members may appear within schema version 1, at every level: readers are told to ignore
// what they do not know, so the schema must not refuse it either.
TEST(ReportJson, SchemaAcceptsMembersItDoesNotKnow) {
    json doc = parsed(fixtureDocument());
    doc["addedLater"] = {{"any", 1}};
    doc["machine"]["bootId"] = "x";
    doc["disks"][0]["addedLater"] = true;
    doc["disks"][0]["reading"]["addedLater"] = 1;
    doc["disks"][0]["history"]["addedLater"] = nullptr;
    doc["disks"][1]["findings"][0]["addedLater"] = "x";
    doc["disks"][2]["reading"]["attributes"][0]["addedLater"] = 2;
    doc["disks"][3]["unreadable"]["addedLater"] = 3;
    const auto run = testing::runChecker("check_json_schema.py", {kSchema}, doc.dump());
    EXPECT_EQ(run.status, 0) << run.messages;
}

// jq 1.6 and every reader that keeps numbers as doubles round past 2^53, so counters are the
// decimal digits of their value at every size: one type per field, never a number that turns
// into a string when it grows.
TEST(ReportJson, CountersAreAlwaysTheirDecimalDigits) {
    const std::string text = fixtureDocument();
    const json doc = parsed(text);
    struct Case {
        const char* device;
        const char* key;
        const char* digits;
    };
    for (const auto& c : {
             Case{"nvme1n1", "mediaErrors", "18446744073709551615"},
             Case{"nvme1n1", "errorLogEntries", "18446744073709551616"},
             Case{"nvme1n1", "dataUnitsWritten", "340282366920938463463374607431768211455"},
             Case{"nvme1n1", "dataWrittenBytes", "174224571863520493293247799005065324264960000"},
             Case{"nvme0n1", "mediaErrors", "0"},
             Case{"nvme0n1", "errorLogEntries", "0"},
             Case{"nvme0n1", "dataWrittenBytes", "25000000000000"},
             Case{"nvme0n1", "powerOnHours", "6180"},
             Case{"sda", "powerOnHours", "12034"},
         }) {
        EXPECT_EQ(diskNamed(doc, c.device).at("reading").at(c.key), c.digits)
            << c.device << " " << c.key;
    }
    EXPECT_EQ(diskNamed(doc, "nvme1n1").at("findings")[0].at("key"), "reliabilityDegraded");
    for (const json& f : diskNamed(doc, "nvme1n1").at("findings")) {
        if (f.at("key") == "mediaErrors") {
            EXPECT_EQ(f.at("mediaErrors"), "18446744073709551615");
        }
    }
    // What a reader parses and writes again is the same document, to the last digit.
    EXPECT_EQ(parsed(doc.dump()), doc);
    EXPECT_EQ(doc.dump(2) + "\n", text);
}

TEST(ReportJson, EachDiskCarriesItsVerdictReadingOrReasonAndHistory) {
    const json doc = parsed(fixtureDocument());
    const auto disks = testing::outputFixtureDisks();
    ASSERT_EQ(doc.at("disks").size(), disks.size());
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const json& d = doc["disks"][i];
        const Assessment a = HealthJudge::assess(disks[i]);
        EXPECT_EQ(d.at("device"), disks[i].bsdName);
        EXPECT_EQ(d.at("verdict"), StableKeys::verdict(a.verdict)) << disks[i].bsdName;
        ASSERT_EQ(d.at("findings").size(), a.findings.size()) << disks[i].bsdName;
        for (std::size_t k = 0; k < a.findings.size(); ++k) {
            EXPECT_EQ(d["findings"][k].at("key"), StableKeys::finding(a.findings[k].kind()));
        }
    }
    struct Case {
        const char* device;
        const char* readingType;  // null: unreadable
        const char* reason;
        const char* historyStatus;  // null: no history
    };
    for (const auto& c :
         {Case{"nvme0n1", "nvme", nullptr, "compared"},
          Case{"nvme1n1", "nvme", nullptr, "firstTime"}, Case{"sda", "ata", nullptr, nullptr},
          Case{"sdc", nullptr, "needsAdmin", nullptr}, Case{"sdb", nullptr, "usbBridge", nullptr},
          Case{"sdd", "ata", nullptr, nullptr}, Case{"sde", nullptr, "asleep", nullptr}}) {
        const json& d = diskNamed(doc, c.device);
        if (c.readingType) {
            EXPECT_EQ(d.at("reading").at("type"), c.readingType) << c.device;
            EXPECT_TRUE(d.at("unreadable").is_null()) << c.device;
        } else {
            EXPECT_TRUE(d.at("reading").is_null()) << c.device;
            EXPECT_EQ(d.at("unreadable").at("reason"), c.reason) << c.device;
        }
        if (c.historyStatus) {
            EXPECT_EQ(d.at("history").at("status"), c.historyStatus) << c.device;
        } else {
            EXPECT_TRUE(d.at("history").is_null()) << c.device;
        }
    }
    const json& nvme = diskNamed(doc, "nvme1n1");
    EXPECT_EQ(nvme.at("verdict"), "danger");
    EXPECT_EQ(nvme.at("findings")[0].at("severity"), "danger");
    const json& compared = diskNamed(doc, "nvme0n1").at("history");
    EXPECT_EQ(compared.at("previousCheck"), "2026-11-02T09:30:00Z");
    EXPECT_EQ(compared.at("dataWrittenBytes").get<std::int64_t>(), 412000000000);
    EXPECT_EQ(compared.at("availableSpareChangePercent"), -2);
    const json& ata = diskNamed(doc, "sda").at("reading");
    EXPECT_EQ(ata.at("smartStatus"), "passed");
    EXPECT_EQ(ata.at("reallocatedSectors"), 8);
    EXPECT_EQ(ata.at("currentPendingSectors"), 2);
    EXPECT_TRUE(ata.at("offlineUncorrectableSectors").is_null());
    // All ones in 199 is a placeholder: no count, as the judge and the text report see it; the
    // raw field stays in the attribute table as the disk gave it.
    EXPECT_TRUE(ata.at("udmaCrcErrors").is_null());
    ASSERT_EQ(ata.at("attributes").size(), 5u);
    EXPECT_EQ(ata.at("attributes")[4].at("id"), 199);
    EXPECT_EQ(ata.at("attributes")[4].at("raw"), 0x0000FFFFFFFFFFFFull);
    EXPECT_EQ(ata.at("powerOnHoursApproximate"), false);
    EXPECT_EQ(diskNamed(doc, "sda").at("serial"), "2113E5921F4A");
    EXPECT_EQ(diskNamed(doc, "nvme0n1").at("serial"), "22047A801234");
    EXPECT_EQ(diskNamed(doc, "nvme0n1").at("wwn"), "eui.e8238fa6bf530001001b448b4a1b2c3d");
    EXPECT_TRUE(diskNamed(doc, "nvme1n1").at("serial").is_null());
    EXPECT_TRUE(diskNamed(doc, "sda").at("wwn").is_null());
    EXPECT_EQ(diskNamed(doc, "sdc").at("unreadable").at("code"), 13);
    EXPECT_EQ(diskNamed(doc, "sdb").at("unreadable").at("details").size(), 3u);
    // A byte that is not UTF-8 in a device's text is replaced, not a reason to fail.
    EXPECT_EQ(diskNamed(doc, "sdb").at("model"), "Portable \"SSD\" \\ 1TB\n\xEF\xBF\xBD");
    EXPECT_EQ(doc.at("machine").at("kernel"), "6.1.0-58-amd64");
    EXPECT_EQ(doc.at("checkedAt"), "2026-12-13T19:07:35Z");
}

// Both kinds of reading carry the newest self-test: an object with stable words, counters as
// strings, null where the disk names nothing; null for a disk that keeps no self-test log.
TEST(ReportJson, NewestSelfTestOfBothKindsOfReading) {
    const json doc = parsed(fixtureDocument());
    const json none = nullptr;
    const struct {
        const char* device;
        json expected;
    } cases[] = {
        {"nvme0n1",
         {{"test", "extended"},
          {"result", "passed"},
          {"powerOnHours", "6100"},
          {"failingLba", none}}},
        {"nvme1n1",
         {{"test", "short"},
          {"result", "failed"},
          {"powerOnHours", "20990"},
          {"failingLba", "18446744073709551615"}}},
        {"sda", {{"test", none}, {"result", "none"}, {"powerOnHours", none}, {"failingLba", none}}},
        {"sdd", none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diskNamed(doc, c.device).at("reading").at("newestSelfTest"), c.expected)
            << c.device;
    }
    // The status nibble stays beside it as it was.
    EXPECT_TRUE(diskNamed(doc, "sda").at("reading").at("newestSelfTestStatus").is_null());
    // The test since the last check is among the history's lines.
    const json& lines = diskNamed(doc, "nvme0n1").at("history").at("text");
    EXPECT_EQ(lines.back().get<std::string>().rfind("Extended test passed on December 13", 0), 0u)
        << lines.dump();
}

TEST(ReportJson, NoDisksIsAnEmptyList) {
    const json doc =
        parsed(ReportJson::document(testing::outputFixtureFacts(), {}, L10n::currentLocale()));
    EXPECT_TRUE(doc.at("disks").is_array());
    EXPECT_TRUE(doc.at("disks").empty());
    EXPECT_EQ(doc.at("schemaVersion"), ReportJson::schemaVersion);
}

// Walks both documents together: every object has the same keys; stable words and numbers are
// equal; texts are free to differ.
void compareStructure(const json& en, const json& ja, const std::string& path,
                      int& textsDiffering) {
    ASSERT_EQ(en.type(), ja.type()) << path;
    if (en.is_object()) {
        std::vector<std::string> enKeys, jaKeys;
        for (const auto& item : en.items()) enKeys.push_back(item.key());
        for (const auto& item : ja.items()) jaKeys.push_back(item.key());
        ASSERT_EQ(enKeys, jaKeys) << path;
        for (const auto& item : en.items()) {
            compareStructure(item.value(), ja.at(item.key()), path + "/" + item.key(),
                             textsDiffering);
        }
    } else if (en.is_array()) {
        ASSERT_EQ(en.size(), ja.size()) << path;
        for (std::size_t i = 0; i < en.size(); ++i) {
            compareStructure(en[i], ja[i], path + "/" + std::to_string(i), textsDiffering);
        }
    } else {
        static const std::vector<std::string> localised = {
            "title", "subtitle", "connectionText", "verdictText", "verdictSummary", "text",
            "label", "value",    "details",        "volumes",     "language"};
        const bool isText = std::any_of(localised.begin(), localised.end(), [&](const auto& k) {
            return path.find("/" + k) != std::string::npos;
        });
        if (!isText) {
            EXPECT_EQ(en, ja) << path;
        } else if (en != ja) {
            ++textsDiffering;
        }
    }
}

TEST(ReportJson, JapaneseHasTheSameKeysAndStableWordsAsEnglish) {
    const json en = parsed(composedIn("en", "en_US", fixtureDocument));
    const json ja = parsed(composedIn("ja", "ja_JP", fixtureDocument));
    int textsDiffering = 0;
    compareStructure(en, ja, "", textsDiffering);
    // The Japanese texts really are Japanese: verdicts, findings and reasons all differ.
    EXPECT_GT(textsDiffering, 20);
    for (std::size_t i = 0; i < en["disks"].size(); ++i) {
        EXPECT_NE(en["disks"][i]["verdictText"], ja["disks"][i]["verdictText"]) << i;
    }
}

}  // namespace
}  // namespace quenwick

namespace quenwick {
namespace {

// The documented example is what readers copy from: it must stay valid as the schema moves.
TEST(ReportJson, DocumentedExampleValidatesAgainstTheSchema) {
    std::ifstream in(std::string(QUENWICK_SOURCE_DIR) + "/docs/report-json.md");
    const std::string doc((std::istreambuf_iterator<char>(in)), {});
    const auto begin = doc.find("```json\n");
    ASSERT_NE(begin, std::string::npos);
    const auto end = doc.find("```", begin + 8);
    ASSERT_NE(end, std::string::npos);
    const std::string example = doc.substr(begin + 8, end - begin - 8);
    const auto run = testing::runChecker("check_json_schema.py", {kSchema}, example);
    EXPECT_EQ(run.status, 0) << run.messages;
}

}  // namespace
}  // namespace quenwick
