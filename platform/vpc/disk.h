// A disk in memory for the virtual PC: the files of the program's current
// directory held in the host's memory instead of a host directory, for
// callers that run the program very often (the fuzz targets). Names are
// matched without regard to case, as DOS does. Its streams reach the bytes
// directly, with no call of the host's system.
#pragma once

#include <map>
#include <string>

namespace vpc {

class Disk {
public:
    void put(const std::string &name, const std::string &bytes);
    std::string get(const std::string &name) const;  // empty when missing
    bool has(const std::string &name) const;
    void clear();  // removes every file (their memory is kept for new ones)

    // The file's bytes, for a stream of open(2) flags: null when the file
    // is missing and O_CREAT is not given; O_TRUNC empties it. They stay
    // where they are until the disk ends, so streams on one file share them.
    std::string *open(const std::string &name, int flags);

private:
    struct File {
        std::string bytes;
        bool present = false;  // false: removed, the memory kept for reuse
    };
    File *find(const std::string &name, bool create);
    std::map<std::string, File> files_;  // by upper-case name
};

}  // namespace vpc
