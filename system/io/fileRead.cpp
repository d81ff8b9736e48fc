// Whole files read into memory under one limit (see fileRead.h). A regular file's size is
// known before reading, so an oversized one is refused without reading it and the buffer is
// made once; other streams are read in steps until their end or the limit. A "data/..." file
// that no folder on disk has comes from the pack a release carries, so every loader that reads
// through here finds the show's files the same way.
#include "system/io/fileRead.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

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

fileReadResult_t fileReadWhole(const char *path, std::vector<uint8_t> *data, size_t limit)
{
    data->clear();
    if (!path)
        return FILE_READ_MISSING;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) {
        if (errno != ENOENT && errno != ENOTDIR)
            return FILE_READ_OPEN_FAILED;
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
    return fileReadWholeStream(file.get(), data, limit);
}
