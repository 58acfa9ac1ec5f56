#include "platform/vpc/disk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace vpc {

namespace {

std::string key(const std::string &name)
{
    std::string k = name;
    for (char &c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

}  // namespace

Disk::~Disk()
{
    for (auto &f : files_) ::close(f.second.fd);
}

Disk::File *Disk::find(const std::string &name, bool create)
{
    std::string k = key(name);
    auto it = files_.find(k);
    if (it == files_.end()) {
        if (!create) return nullptr;
        int fd = memfd_create(k.c_str(), MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        it = files_.emplace(k, File{fd, false}).first;
    }
    File &f = it->second;
    if (!f.present) {
        if (!create) return nullptr;
        f.present = true;
        f.fresh = true;
    }
    return &f;
}

void Disk::put(const std::string &name, const std::string &bytes)
{
    File *f = find(name, true);
    if (!f) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(f->fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Cut after writing: emptying first would free the memory only to take it again.
    if (ftruncate(f->fd, static_cast<off_t>(done)) == 0) f->fresh = false;
}

std::string Disk::get(const std::string &name) const
{
    auto it = files_.find(key(name));
    if (it == files_.end() || !it->second.present || it->second.fresh) return {};
    int fd = it->second.fd;
    struct stat st;
    if (fstat(fd, &st) != 0) return {};
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

bool Disk::has(const std::string &name) const
{
    auto it = files_.find(key(name));
    return it != files_.end() && it->second.present;
}

void Disk::clear()
{
    for (auto &f : files_) f.second.present = false;
}

int Disk::open(const std::string &name, int flags)
{
    File *f = find(name, flags & O_CREAT);
    if (!f) return -1;
    if ((flags & O_TRUNC) || f->fresh) {
        if (ftruncate(f->fd, 0) != 0) return -1;
        f->fresh = false;
    }
    return fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace vpc
