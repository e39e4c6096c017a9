// Reads the key -> text pairs of one of our .po files, so tests compare against the catalog
// rather than repeating its wording.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

// Every entry except the header; an entry without msgstr maps to an empty text.
inline std::map<std::string, std::string> readPo(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> entries;
    std::string line, id, str;
    enum { none, inId, inStr } state = none;
    bool haveEntry = false;
    const auto flush = [&] {
        if (haveEntry && !id.empty()) entries[id] = str;
        id.clear();
        str.clear();
        haveEntry = false;
    };
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            flush();
            id = poString(line);
            haveEntry = true;
            state = inId;
        } else if (line.rfind("msgstr ", 0) == 0) {
            str = poString(line);
            state = inStr;
        } else if (!line.empty() && line[0] == '"') {
            (state == inId ? id : str) += poString(line);
        } else {
            state = state == inStr ? none : state;
        }
    }
    flush();
    return entries;
}

inline std::string poPath(const std::string& language) {
    return std::string(QUENWICK_SOURCE_DIR) + "/po/" + language + ".po";
}

}  // namespace quenwick::testing
