// The printer port LPT1 on the host's parallel-port device (ppdev): the
// data register drives and reads back the data lines.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class Lpt {
public:
    explicit Lpt(std::string path) : path_(std::move(path)) {}
    ~Lpt();
    Lpt(const Lpt &) = delete;
    Lpt &operator=(const Lpt &) = delete;

    bool open();  // claims the port at the first call
    std::uint8_t read(int reg);
    void write(int reg, std::uint8_t value);

private:
    std::string path_;
    int fd_ = -1;
    bool tried_ = false;
};

}  // namespace host
