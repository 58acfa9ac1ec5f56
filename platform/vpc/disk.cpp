/*
 * Keeps each file as a byte string in a map under its upper-case name, so log.txt and LOG.TXT are
 * one file. Removal only marks an entry absent, so a lookup must test the mark as well as the key.
 * Map nodes do not move on insertion, which keeps pointers given out by open valid.
 */
#include "platform/vpc/disk.h"

#include <fcntl.h>

#include <cctype>

namespace vpc {

namespace {

std::string key(const std::string &name)
{
    std::string k = name;
    // toupper is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast.
    for (char &c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

}  // namespace

Disk::File *Disk::find(const std::string &name, bool create)
{
    auto it = files_.find(key(name));
    if (it == files_.end()) {
        if (!create) return nullptr;
        it = files_.emplace(key(name), File()).first;
    }
    File &f = it->second;
    if (!f.present) {
        if (!create) return nullptr;
        f.present = true;
    }
    return &f;
}

void Disk::put(const std::string &name, const std::string &bytes) { find(name, true)->bytes.assign(bytes); }

std::string Disk::get(const std::string &name) const
{
    auto it = files_.find(key(name));
    return it != files_.end() && it->second.present ? it->second.bytes : std::string();
}

bool Disk::has(const std::string &name) const
{
    auto it = files_.find(key(name));
    return it != files_.end() && it->second.present;
}

void Disk::clear()
{
    for (auto &f : files_) {
        f.second.present = false;
        f.second.bytes.clear();
    }
}

std::string *Disk::open(const std::string &name, int flags)
{
    File *f = find(name, flags & O_CREAT);
    if (!f) return nullptr;
    if (flags & O_TRUNC) f->bytes.clear();
    return &f->bytes;
}

}  // namespace vpc
