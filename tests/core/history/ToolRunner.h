#pragma once
// Runs the real tamsel-history binary and captures its output and exit code.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tamsel::history::testing {

struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line.
inline ToolRun RunCommand(const std::string& commandLine) {
    ToolRun run;
    const std::string command = commandLine + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline ToolRun RunTool(const std::string& arguments) {
    return RunCommand(std::string("'") + TAMSEL_HISTORY_TOOL + "' " + arguments);
}

inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

}  // namespace tamsel::history::testing
