// vandrel-pack: packs a show's data folder onto the end of its program, the step of a release
// that makes the program carry its pictures, music, tracks and drawings.
//   vandrel-pack DATA_DIR PROGRAM
// Every file under DATA_DIR becomes "data/<its path below DATA_DIR>"; names starting with a dot
// are the build's own bookkeeping and stay out. Anything that cannot be packed stops it with one
// error line naming the file, and the program is left as it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/io/dataPack.h"
#include "system/io/fileRead.h"

static int failed(const std::string &path, const char *reason)
{
    std::printf("ERROR: Cannot pack '%s': %s\n", path.c_str(), reason);
    return 0;
}

// Gathers the files below folder (named prefix/...) in name order; 0 after the error line.
static int gather(const std::string &folder, const std::string &prefix, std::vector<dataPackEntry_t> &files)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return failed(folder, std::strerror(errno));
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            return failed(path, std::strerror(errno));
        if (S_ISDIR(info.st_mode)) {
            if (!gather(path, prefix + "/" + name, files))
                return 0;
            continue;
        }
        if (!S_ISREG(info.st_mode))
            return failed(path, "it is not a regular file");
        dataPackEntry_t file;
        file.name = prefix + "/" + name;
        switch (fileReadWhole(path.c_str(), &file.bytes)) {
        case FILE_READ_OK:
            break;
        case FILE_READ_TOO_LARGE:
            return failed(path, "it is larger than a program may read");
        default:
            return failed(path, std::strerror(errno ? errno : EIO));
        }
        files.push_back(std::move(file));
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::printf("usage: vandrel-pack DATA_DIR PROGRAM\n");
        return 1;
    }
    std::string folder = argv[1];
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const char *program = argv[2];

    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::printf("ERROR: The show's data folder '%s' does not exist\n", folder.c_str());
        return 1;
    }
    uint64_t end = dataPackProgramEnd(program);
    if (end == 0 || stat(program, &info) != 0) {
        std::printf("ERROR: '%s' is no program to pack data onto\n", program);
        return 1;
    }
    if ((uint64_t)info.st_size != end) {
        std::printf("ERROR: '%s' already carries data after its program\n", program);
        return 1;
    }

    std::vector<dataPackEntry_t> files;
    if (!gather(folder, "data", files))
        return 1;
    if (files.empty()) {
        std::printf("ERROR: The show's data folder '%s' holds no files\n", folder.c_str());
        return 1;
    }
    FILE *out = std::fopen(program, "ab");
    int written = out && dataPackWrite(out, files);
    if (out)
        written = std::fclose(out) == 0 && written;
    // A half-written pack would make a program that refuses to start: cut it back.
    if (!written || dataPackOpenFile(program, end) != DATA_PACK_OK) {
        int cut = truncate(program, (off_t)end);
        (void)cut; // the error line below stands either way
        std::printf("ERROR: Cannot write the data onto '%s'\n", program);
        return 1;
    }
    dataPackClose();
    uint64_t bytes = 0;
    for (const dataPackEntry_t &file : files)
        bytes += file.bytes.size();
    std::printf("Packed %zu files of '%s' (%llu bytes) into '%s'\n", files.size(), folder.c_str(),
                (unsigned long long)bytes, program);
    return 0;
}
