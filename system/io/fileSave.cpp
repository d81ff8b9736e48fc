// Saving by rename (see fileSave.h). The temporary file is made afresh with O_EXCL and without
// following links, so neither a stale one nor a link planted in its place is written through.
#include "system/io/fileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system/debug/debugPrint.h"

// fileSaveReplacing follows path to the real file, writes the bytes to a ".new" file beside it,
// syncs that, renames it over the target and then syncs the folder. It returns 0 when all went
// well, else the errno value of the step that failed, with *stage telling how far it came.
// fileSaveRemoveStale works out the same ".new" name, so the two must keep agreeing on it.
static const int MOST_LINKS = 40;  // as the kernel allows in one path

// Falls back to EIO, since a 0 here would read as success.
static int lastError(void) { return errno ? errno : EIO; }

static std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileSaveTarget(const char *path)
{
    std::string target = path ? path : "";
    for (int hops = 0; hops <= MOST_LINKS; hops++) {
        struct stat info;
        // A missing name is returned too, so a link to a file that does not exist yet leads to
        // where it will be made.
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        std::string link(info.st_size > 0 ? (size_t)info.st_size + 1 : 4096, '\0');
        ssize_t length = readlink(target.c_str(), &link[0], link.size());
        if (length < 0)
            return target;
        link.resize((size_t)length);
        // A relative link is read from the folder that holds it.
        size_t slash = target.rfind('/');
        // With "data/a.txt" linking to "b.txt" this gives "data/b.txt"; an absolute link replaces
        // the whole path.
        target = (!link.empty() && link[0] == '/') || slash == std::string::npos ? link
                                                                                  : target.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return "";
}

// Syncs the folder that holds path, so that a rename in it is on the disk too.
static int syncFolderOf(const std::string &path)
{
    int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    int failure = fsync(fd) != 0 ? lastError() : 0;
    close(fd);
    return failure;
}

static int writeAll(int fd, const void *bytes, size_t size)
{
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return lastError();
        at += written;
        size -= (size_t)written;
    }
    return 0;
}

int fileSaveReplacing(const char *path, const void *bytes, size_t size, fileSaveStage_t *stage)
{
    fileSaveStage_t ignored;
    if (!stage)
        stage = &ignored;
    *stage = FILE_SAVE_OPENING;
    if (!path || !*path || (size > 0 && !bytes))
        return EINVAL;
    std::string target = fileSaveTarget(path);
    if (target.empty())
        return lastError();
    struct stat old;
    bool replacing = stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    // rename needs rights on the folder only, so without this test a write-protected file would be
    // replaced.
    if (replacing && access(target.c_str(), W_OK) != 0)
        return lastError();
    std::string temp = target + ".new";
    if (unlink(temp.c_str()) != 0 && errno != ENOENT)
        return lastError();
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return lastError();
    *stage = FILE_SAVE_WRITING;
    // The first failure's reason is the one reported.
    int failure = replacing && fchmod(fd, old.st_mode & 07777) != 0 ? lastError() : 0;
    if (!failure)
        failure = writeAll(fd, bytes, size);
    // Synced before the rename, so that after a crash the name does not stand for content that
    // never reached the disk.
    if (!failure && fsync(fd) != 0)
        failure = lastError();
    if (close(fd) != 0 && !failure)
        failure = lastError();
    if (!failure && rename(temp.c_str(), target.c_str()) != 0)
        failure = lastError();
    // The rename did not happen, so an old file is still in place and only the temporary one has
    // to go.
    if (failure) {
        unlink(temp.c_str());
        return failure;
    }
    *stage = FILE_SAVE_SYNCING;
    // The new content already has its name, so a failure from here on is reported but does not
    // undo the save.
    int synced = syncFolderOf(target);
    if (!synced)
        *stage = FILE_SAVE_DONE;
    return synced;
}

int fileSaveRemoveStale(const char *path)
{
    std::string target = fileSaveTarget(path);
    if (target.empty())
        return 0;
    std::string temp = target + ".new";
    struct stat info;
    // lstat does not follow links, so a link of that name is left alone.
    if (lstat(temp.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || unlink(temp.c_str()) != 0)
        return 0;
    debugNote("Removed \"%s\", left behind by a save that did not finish.", temp.c_str());
    return 1;
}
