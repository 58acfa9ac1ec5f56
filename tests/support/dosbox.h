// DOSBox, as a PC nobody here wrote, running the DOS programs of this
// build: a test folder mounted as C:, a batch of commands, each command's
// output and exit status caught in files of that folder, and a time limit
// so that a DOSBox that hangs ends the test instead of the run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/dosbatch.h"
#include "tests/support/process.h"

namespace dosbox {

namespace fs = std::filesystem;

// The DOS program NAME.COM of this build: a test program (tests/dos), or
// one of the programs themselves (dos).
inline fs::path com(const std::string &name)
{
    fs::path test = proc::buildroot() / "tests" / "dos" / (name + ".COM");
    return fs::exists(test) ? test : proc::buildroot() / "dos" / (name + ".COM");
}

inline bool onpath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string all = path ? path : "";
    for (std::size_t at = 0, end; at <= all.size(); at = end + 1) {
        end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        fs::path p = fs::path(all.substr(at, end - at)) / name;
        if (::access(p.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// How the emulators are started: a little ahead of the programs beside
// them, as they must keep real time and each sleeps most of it (where
// that is not allowed, nice says so and runs them as they are).
const char kRealtime[] = "exec nice -n -5 ";

// Why the DOSBox tests cannot run here; empty when they can.
inline std::string unavailable(const std::vector<std::string> &programs)
{
    if (!onpath("dosbox")) return "dosbox is not installed";
    for (const auto &p : programs)
        if (!fs::exists(com(p))) return com(p).string() + " is not built (no DOS tool chain or run-time)";
    return "";
}

class Session {
public:
    // The folder is made empty; it is mounted as C: and is the current
    // directory. `fresh` false: the folder of a session played before,
    // kept as it was, to read.
    explicit Session(fs::path dir, bool fresh = true) : dir_(std::move(dir))
    {
        if (!fresh) return;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    // COM1 to COM4 as DOSBox's serialN lines: "modem", "nullmodem server:...",
    // "disabled" (the default: the port is not there).
    std::string serial[4] = {"disabled", "disabled", "disabled", "disabled"};
    // The zone DOSBox's clocks start in: DOSBox takes the host's local time.
    std::string tz = "UTC0";
    // How fast DOSBox's processor runs. A fixed count, enough for the
    // programs' polling of the UART and the BIOS tick, leaves DOSBox asleep
    // most of each millisecond, so that many run side by side in real time
    // (with "max" each takes a whole core); programs that only compute and
    // print may take "max".
    std::string cycles = "fixed 3000";

    const fs::path &dir() const { return dir_; }
    void put(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string get(const std::string &name) const { return proc::slurp(dir_ / name); }
    void install(const std::string &program) const
    {
        fs::copy_file(com(program), dir_ / (program + ".COM"), fs::copy_options::overwrite_existing);
    }

    // The batch DOSBox runs (see dosbatch::Batch).
    void run(const std::string &command, const std::string &tag) { batch_.run(command, tag); }
    void line(const std::string &text) { batch_.line(text); }

    // Runs DOSBox over the batch; false when it had to be stopped after `limit`.
    bool start(std::chrono::seconds limit)
    {
        put("RUN.BAT", batch_.text());
        std::string conf = "[sdl]\nfullscreen=false\n"
                           "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                           "[cpu]\ncore=auto\ncputype=auto\ncycles=" + cycles + "\n"
                           "[mixer]\nnosound=true\n"
                           "[speaker]\npcspeaker=false\n"
                           "[serial]\n";
        for (int i = 0; i < 4; ++i) conf += "serial" + std::to_string(i + 1) + "=" + serial[i] + "\n";
        conf += "[autoexec]\nmount c \"" + dir_.string() + "\"\nc:\ncall RUN.BAT\nexit\n";
        put("dosbox.conf", conf);
        proc::Process p(dir_, {"/bin/sh", "-c", std::string(kRealtime) + "dosbox -conf dosbox.conf -noconsole"},
                        {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"TZ", tz},
                         {"HOME", dir_.string()}},
                        "dosbox");
        return p.wait(limit).status >= 0;
    }

    // What the command TAG printed, and its exit status (-1: none recorded).
    std::string out(const std::string &tag) const { return get(tag + ".OUT"); }
    int status(const std::string &tag) const { return dosbatch::status(get(tag + ".RC")); }

private:
    fs::path dir_;
    dosbatch::Batch batch_;
};

}  // namespace dosbox
