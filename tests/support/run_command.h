// Runs a shell command and returns what it printed on standard output.
#pragma once

#include <cstdio>
#include <string>

namespace icvtest {

inline std::string run_command(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

}  // namespace icvtest
