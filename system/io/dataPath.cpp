// Data file lookup, file by file: the working folder's data/ first, then the executable's own.
#include "system/io/dataPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/debug/debugPrint.h"
#include "system/io/dataPack.h"

// ---- Module state ----
static struct {
    // Set by the first lookup and cleared by dataPathReset, so the folder search and its error
    // message happen once between resets.
    bool searched;
    std::string exeDir;    // the executable's folder, "" when unknown
    std::string override;  // the program's folder as a test gives it, "" for the executable's
} dataFolder;

static bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static std::string executableFolder(void)
{
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the NUL stored at exe[n].
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = '\0';
    char *slash = std::strrchr(exe, '/');
    if (!slash)
        return "";
    *slash = '\0';
    // A program directly in the root, such as "/show", is cut to an empty string here; "/" keeps
    // that apart from "", which means unknown.
    return exe[0] ? exe : "/";
}

static std::string workingFolder(void)
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return ".";
    return cwd;
}

// Both folders are the same one when the program sits in the working folder.
static bool sameFolder(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    // Device and inode match even when the two paths are spelled differently or go through a link;
    // the text is compared only when either folder cannot be read.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

static void searchDataFolders(void)
{
    dataFolder.searched = true;
    dataFolder.exeDir = dataFolder.override.empty() ? executableFolder() : dataFolder.override;
    if (isDirectory("data"))
        return;
    if (!dataFolder.exeDir.empty() && isDirectory(dataFolder.exeDir + "/data"))
        return;
    // A release carries its files: data/ folders only replace some of them.
    if (dataPackPresent())
        return;
    std::string cwd = workingFolder();
    if (dataFolder.exeDir.empty())
        debugError("No data folder found: looked in '%s/data' (the program's folder is unknown)", cwd.c_str());
    else if (sameFolder(cwd, dataFolder.exeDir))
        debugError("No data folder found: looked in '%s/data'", cwd.c_str());
    else
        debugError("No data folder found: looked in '%s/data' and '%s/data'", cwd.c_str(),
                   dataFolder.exeDir.c_str());
}

// The path beside the executable, in buffer; null when it does not fit or is unknown.
static const char *besideProgram(const char *path, char *buffer, size_t size)
{
    if (dataFolder.exeDir.empty() || !buffer)
        return nullptr;
    int n = std::snprintf(buffer, size, "%s/%s", dataFolder.exeDir.c_str(), path);
    // snprintf returns the full length it wanted: "/opt/show" and "data/bg.PNG" give 9 + 1 + 11 =
    // 21, which needs a size of at least 22. A cut path is refused, not returned.
    return (n > 0 && (size_t)n < size) ? buffer : nullptr;
}

static bool isDataPath(const char *path) { return path && std::strncmp(path, "data/", 5) == 0; }

const char *dataPathResolve(const char *path, char *buffer, size_t size)
{
    if (!isDataPath(path))
        return path;
    if (!dataFolder.searched)
        searchDataFolders();
    // Checked on every call and not remembered, so a file that appears later in the working folder
    // takes over.
    if (exists(path))
        return path;
    const char *beside = besideProgram(path, buffer, size);
    return beside && exists(beside) ? beside : path;
}

const char *dataPathForSaving(const char *path, char *buffer, size_t size)
{
    if (!isDataPath(path))
        return path;
    if (!dataFolder.searched)
        searchDataFolders();
    const char *found = dataPathResolve(path, buffer, size);
    // This compares pointers, not text: dataPathResolve hands back path itself both when the file
    // is in the working folder and when it is nowhere, so exists tells these two apart.
    if (found != path || exists(path) || isDirectory("data"))
        return found;
    const char *beside = besideProgram(path, buffer, size);
    return beside && isDirectory(dataFolder.exeDir + "/data") ? beside : path;
}

void dataPathReset(void)
{
    dataFolder.searched = false;
    dataFolder.exeDir.clear();
    dataFolder.override.clear();
}

void dataPathUseProgramFolder(const char *folder)
{
    dataPathReset();
    // Must follow the reset, which clears override; null or "" selects the executable's folder
    // again.
    dataFolder.override = folder ? folder : "";
}
