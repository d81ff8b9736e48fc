// Saving a whole file by rename: the new content goes to a file beside the old one, is flushed
// to the disk and renamed over it, so that at every moment the file holds either its old content
// or all of the new. The one writer of the engine's user files (track files, drawings).
#pragma once

#include <stddef.h>

#include <string>

// Writes size bytes (bytes may be null when size is 0) as the new content of path. A symbolic
// link is followed to the file it names, which is replaced while the link stays. A file that is
// there keeps its permission bits; one its user may not write, or that is no regular file, is
// left alone. The temporary file is the target's name + ".new"; one left by a save that did not
// finish is replaced. Returns 0, or the errno value of the first failure; *stage (if given)
// says how far the save came.
typedef enum {
    FILE_SAVE_OPENING,  // nothing could be opened for writing: the old file is as it was
    FILE_SAVE_WRITING,  // the new content could not be written whole: the old file is as it was
    FILE_SAVE_SYNCING,  // the new content is in place, but its folder could not be synced
    FILE_SAVE_DONE,
} fileSaveStage_t;
int fileSaveReplacing(const char *path, const void *bytes, size_t size, fileSaveStage_t *stage = nullptr);

// The file a save of path writes: path itself, or the file its chain of symbolic links ends in
// (which need not exist yet). Empty, with errno set, when the chain loops or is too long.
std::string fileSaveTarget(const char *path);

// Removes the temporary file that a save of path killed before its rename left behind (a
// regular file named as fileSaveReplacing names it), saying so in one note. 1 when one was
// removed, else 0.
int fileSaveRemoveStale(const char *path);
