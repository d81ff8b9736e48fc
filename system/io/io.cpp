// File helpers. A text file is read as bytes and its "\r\n" line ends turned into "\n", so a
// file written on any system reads the same here as it would through a text-mode stream.
#include "system/io/io.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

namespace {
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

// The length of a regular file; -1 for anything else (a folder has no text to read).
static long fileLength(FILE *f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    if (fseek(f, 0, SEEK_END) != 0)
        return -1;
    long length = ftell(f);
    rewind(f);
    return length;
}

char *ioReadFileToBuffer(const char *file)
{
    if (!file)
        return NULL;
    File f(fopen(file, "rb"));
    if (!f)
        return NULL;
    long length = fileLength(f.get());
    if (length < 1)
        return NULL;
    char *buffer = (char *)malloc((size_t)length + 1);
    if (!buffer)
        return NULL;
    size_t got = fread(buffer, 1, (size_t)length, f.get());
    if (ferror(f.get())) {
        free(buffer);
        return NULL;
    }
    size_t out = 0;
    for (size_t i = 0; i < got; i++) {
        if (buffer[i] == '\r' && i + 1 < got && buffer[i + 1] == '\n')
            continue;
        buffer[out++] = buffer[i];
    }
    buffer[out] = '\0';
    return buffer;
}
