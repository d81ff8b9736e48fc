// Whole files read into memory under one limit (see fileRead.h). A regular file's size is
// known before reading, so an oversized one is refused without reading it and the buffer is
// made once; other streams are read in steps until their end or the limit. A "data/..." file
// that no folder on disk has comes from the pack a release carries, so every loader that reads
// through here finds the show's files the same way.
#include "system/io/fileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "system/debug/debugPrint.h"
#include "system/io/dataPack.h"

fileReadResult_t fileReadWholeStream(FILE *file, std::vector<uint8_t> *data, size_t limit)
{
    data->clear();
    if (!file)
        return FILE_READ_FAILED;
    try {
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
            long at = std::ftell(file);
            uint64_t size = (uint64_t)info.st_size;
            uint64_t left = size - std::min<uint64_t>(size, at > 0 ? (uint64_t)at : 0);
            if (left > limit)
                return FILE_READ_TOO_LARGE;
            data->reserve((size_t)left);
        }
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            // A file that grows while it is read is held to the limit too.
            if (got > limit - data->size()) {
                data->clear();
                return FILE_READ_TOO_LARGE;
            }
            data->insert(data->end(), chunk, chunk + got);
        }
    } catch (const std::bad_alloc &) {
        data->clear();
        return FILE_READ_FAILED;
    }
    if (std::ferror(file)) {
        data->clear();
        return FILE_READ_FAILED;
    }
    return FILE_READ_OK;
}

static const char *kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

FILE *fileOpenRegular(const char *path, fileReadResult_t *result)
{
    fileReadResult_t ignored;
    if (!result)
        result = &ignored;
    *result = FILE_READ_MISSING;
    if (!path)
        return nullptr;
    // Non-blocking, so that a FIFO without a writer does not hold the opening; the mode is put
    // back once the file is known to be regular.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *result = errno == ENOENT || errno == ENOTDIR ? FILE_READ_MISSING : FILE_READ_OPEN_FAILED;
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        *result = FILE_READ_OPEN_FAILED;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        debugError("\"%s\" is %s, not a regular file: it is not read.", path, kindOf(info.st_mode));
        *result = FILE_READ_NOT_REGULAR;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    FILE *file = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "rb");
    if (!file) {
        int error = errno;
        close(fd);
        errno = error;
        *result = FILE_READ_OPEN_FAILED;
        return nullptr;
    }
    *result = FILE_READ_OK;
    return file;
}

// A file no folder on disk has, from the release's pack when it carries one.
static fileReadResult_t readPacked(const char *path, std::vector<uint8_t> *data, size_t limit)
{
    size_t size = 0;
    const uint8_t *packed = dataPackFind(path, &size);
    if (!packed)
        return FILE_READ_MISSING;
    if (size > limit)
        return FILE_READ_TOO_LARGE;
    try {
        data->assign(packed, packed + size);
    } catch (const std::bad_alloc &) {
        data->clear();
        return FILE_READ_FAILED;
    }
    return FILE_READ_OK;
}

fileReadResult_t fileReadWhole(const char *path, std::vector<uint8_t> *data, size_t limit)
{
    data->clear();
    fileReadResult_t opened;
    std::unique_ptr<FILE, int (*)(FILE *)> file(fileOpenRegular(path, &opened), std::fclose);
    if (!file)
        return opened == FILE_READ_MISSING ? readPacked(path, data, limit) : opened;
    return fileReadWholeStream(file.get(), data, limit);
}
