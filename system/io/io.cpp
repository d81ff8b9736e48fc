// File helpers. A text file is read as bytes and its "\r\n" line ends turned into "\n", so a
// file written on any system reads the same here as it would through a text-mode stream.
#include "system/io/io.h"

#include <stdlib.h>

#include <vector>

#include "system/io/fileRead.h"

char *ioReadFileToBuffer(const char *file)
{
    if (!file)
        return NULL;
    std::vector<uint8_t> bytes;
    if (fileReadWhole(file, &bytes) != FILE_READ_OK || bytes.empty())
        return NULL;
    size_t got = bytes.size();
    char *buffer = (char *)malloc(got + 1);
    if (!buffer)
        return NULL;
    size_t out = 0;
    for (size_t i = 0; i < got; i++) {
        if (bytes[i] == '\r' && i + 1 < got && bytes[i + 1] == '\n')
            continue;
        buffer[out++] = (char)bytes[i];
    }
    buffer[out] = '\0';
    return buffer;
}
