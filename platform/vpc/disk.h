// A disk in memory for the virtual PC: the files of the program's current
// directory held in the host's memory instead of a host directory, for
// callers that run the program very often (the fuzz targets). Names are
// matched without regard to case, as DOS does.
#pragma once

#include <map>
#include <string>

namespace vpc {

class Disk {
public:
    Disk() = default;
    ~Disk();
    Disk(const Disk &) = delete;
    Disk &operator=(const Disk &) = delete;

    void put(const std::string &name, const std::string &bytes);
    std::string get(const std::string &name) const;  // empty when missing
    bool has(const std::string &name) const;
    void clear();  // removes every file (their memory is kept for new ones)

    // A new descriptor on the file, for a stream of open(2) flags: -1 when
    // the file is missing and O_CREAT is not given; O_TRUNC empties it.
    int open(const std::string &name, int flags);

private:
    struct File {
        int fd = -1;           // a memory file
        bool present = false;  // false: removed, the descriptor kept for reuse
        bool fresh = false;    // made again since removed: its old bytes still to go
    };
    File *find(const std::string &name, bool create);
    std::map<std::string, File> files_;  // by upper-case name
};

}  // namespace vpc
