// Runs one of the checker scripts under tests/fixtures on a text, through Debian's python3 (the
// one python3-jsonschema and python3-prometheus-client are installed for).
#pragma once

#include <string>
#include <vector>

namespace quenwick::testing {

struct CheckRun {
    int status = -1;  // the script's exit status; -1 when it did not run
    std::string messages;
};

// Writes `text` to a temporary file and runs the script with `leadingArgs` then that file.
CheckRun runChecker(const std::string& script, const std::vector<std::string>& leadingArgs,
                    const std::string& text);

}  // namespace quenwick::testing
