// Data folder lookup: the working folder first, then the executable's own folder.
#include "system/io/dataPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "system/debug/debugPrint.h"

// ---- Module state ----
static struct {
    bool searched;
    std::string prefix;  // "" for the working folder, else the executable's folder with a '/'
} dataFolder;

static bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static std::string executableFolder(void)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = '\0';
    char *slash = std::strrchr(exe, '/');
    if (!slash)
        return "";
    *slash = '\0';
    return exe[0] ? exe : "/";
}

static void searchDataFolder(void)
{
    dataFolder.searched = true;
    dataFolder.prefix.clear();
    if (isDirectory("data"))
        return;
    std::string exeDir = executableFolder();
    if (!exeDir.empty() && isDirectory(exeDir + "/data")) {
        dataFolder.prefix = exeDir + "/";
        return;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        std::snprintf(cwd, sizeof cwd, ".");
    debugError("No data folder found: looked in '%s/data' and '%s/data'", cwd,
               exeDir.empty() ? "(the program's folder is unknown)" : exeDir.c_str());
}

const char *dataPathResolve(const char *path, char *buffer, size_t size)
{
    if (!path || std::strncmp(path, "data/", 5) != 0)
        return path;
    if (!dataFolder.searched)
        searchDataFolder();
    if (dataFolder.prefix.empty() || !buffer)
        return path;
    int n = std::snprintf(buffer, size, "%s%s", dataFolder.prefix.c_str(), path);
    return (n > 0 && (size_t)n < size) ? buffer : path;
}

void dataPathReset(void)
{
    dataFolder.searched = false;
    dataFolder.prefix.clear();
}
