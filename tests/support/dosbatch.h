// A DOS batch of commands, each command's output and exit status caught
// in files, for the emulated PCs that run the DOS programs.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace dosbatch {

class Batch {
public:
    // A command of the batch: its standard output goes to TAG.OUT, its exit
    // status to TAG.RC. TAG: at most four letters or digits, one per command.
    void run(const std::string &command, const std::string &tag)
    {
        lines_.push_back(command + " >" + tag + ".OUT");
        // DOS batches test the exit status only as "at least N", and a
        // redirection on an IF line makes its file even when the test fails:
        // each status jumps to a label of its own that writes it.
        for (int n = 255; n >= 1; --n) lines_.push_back("if errorlevel " + std::to_string(n) + " goto " + tag + std::to_string(n));
        lines_.push_back("echo 0 >" + tag + ".RC");
        lines_.push_back("goto " + tag + "END");
        for (int n = 255; n >= 1; --n) {
            lines_.push_back(":" + tag + std::to_string(n));
            lines_.push_back("echo " + std::to_string(n) + " >" + tag + ".RC");
            lines_.push_back("goto " + tag + "END");
        }
        lines_.push_back(":" + tag + "END");
    }
    // Any other line of the batch.
    void line(const std::string &text) { lines_.push_back(text); }

    // The batch file's text, with DOS line ends.
    std::string text() const
    {
        std::string bat;
        for (const auto &l : lines_) bat += l + "\r\n";
        return bat;
    }

private:
    std::vector<std::string> lines_;
};

// The exit status that a batch of Batch::run wrote to TAG.RC (-1: none).
inline int status(const std::string &rc) { return rc.empty() ? -1 : std::atoi(rc.c_str()); }

}  // namespace dosbatch
