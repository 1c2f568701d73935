// CCliProcess - lorrow-cli (or another program) started in a folder, its
// standard input fed, its output and errors collected, or run on a
// pseudo-terminal for the questions it asks there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lorrow::test {

struct CRunResult {
    int code = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// RunProgram - runs `program` with `arguments` in `folder`, `input` on its
// standard input (then closed), and waits for it.
CRunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& input = {});
// RunCli - RunProgram of the built lorrow-cli.
CRunResult RunCli(const std::vector<std::string>& arguments, const std::string& folder,
                  const std::string& input = {});

// CBackgroundProgram - a program left running: stdout and stderr into a file
// in the folder ("<name>.out"), stdin empty; or on a pseudo-terminal.
class CBackgroundProgram {
public:
    CBackgroundProgram() = default;
    ~CBackgroundProgram();  // kills and reaps it when it still runs
    CBackgroundProgram(const CBackgroundProgram&) = delete;
    CBackgroundProgram& operator=(const CBackgroundProgram&) = delete;

    // Start - false when it cannot be started. `environment` entries
    // ("NAME=value") are added to the test's own.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, const std::vector<std::string>& environment = {});
    // StartOnTerminal - the same with stdin, stdout and stderr on a new
    // pseudo-terminal, which ReadUntil and Type use.
    bool StartOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder);

    pid_t Pid() const { return pid_; }
    // ReadUntil - reads the terminal until its text after the previous match
    // holds `text`, and moves past it; false after `milliseconds` or when the
    // terminal closes.
    bool ReadUntil(const std::string& text, int milliseconds = 30000);
    void Type(const std::string& text);
    const std::string& Screen() const { return screen_; }
    // Wait - the exit code, as CRunResult's; -1 after `milliseconds`.
    int Wait(int milliseconds = 60000);
    // Output - the collected stdout and stderr (Start) or the terminal.
    std::string Output() const;

private:
    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string outputFile_;
    std::string screen_;
    size_t matched_ = 0;
};

}  // namespace lorrow::test
