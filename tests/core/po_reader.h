// Reads the key -> text pairs of one of our .po files, so tests compare against the catalog
// rather than repeating its wording.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quenwick::testing {

// The unescaped content of a line's quoted string: "a\"b" -> a"b.
inline std::string poString(const std::string& line) {
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    std::string out;
    if (open == std::string::npos || close <= open) return out;
    for (auto i = open + 1; i < close; ++i) {
        if (line[i] == '\\' && i + 1 < close) {
            const char c = line[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += line[i];
        }
    }
    return out;
}

// One entry: its plural key (empty for an entry without plural forms) and its texts, the
// plain msgstr or msgstr[0], msgstr[1], ... in order.
struct PoEntry {
    std::string plural;
    std::vector<std::string> forms;
};

// Every entry except the header.
inline std::map<std::string, PoEntry> readPoEntries(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, PoEntry> entries;
    std::string line, id;
    PoEntry entry;
    enum { none, inId, inPlural, inStr } state = none;
    bool haveEntry = false;
    const auto flush = [&] {
        if (haveEntry && !id.empty()) entries[id] = entry;
        id.clear();
        entry = PoEntry{};
        haveEntry = false;
    };
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            flush();
            id = poString(line);
            haveEntry = true;
            state = inId;
        } else if (line.rfind("msgid_plural ", 0) == 0) {
            entry.plural = poString(line);
            state = inPlural;
        } else if (line.rfind("msgstr", 0) == 0) {
            // "msgstr " or "msgstr[N] "; forms arrive in order.
            entry.forms.push_back(poString(line));
            state = inStr;
        } else if (!line.empty() && line[0] == '"') {
            if (state == inId) id += poString(line);
            if (state == inPlural) entry.plural += poString(line);
            if (state == inStr) entry.forms.back() += poString(line);
        } else {
            state = state == inStr ? none : state;
        }
    }
    flush();
    return entries;
}

// Every entry except the header, with its first text; an entry without msgstr maps to an empty
// text.
inline std::map<std::string, std::string> readPo(const std::string& path) {
    std::map<std::string, std::string> texts;
    for (const auto& [key, entry] : readPoEntries(path)) {
        texts[key] = entry.forms.empty() ? std::string() : entry.forms.front();
    }
    return texts;
}

inline std::string poPath(const std::string& language) {
    return std::string(QUENWICK_SOURCE_DIR) + "/po/" + language + ".po";
}

}  // namespace quenwick::testing
