// Live sync: scene variables that follow keyframe tracks. A show binds a variable to a named
// track; every frame each bound track that has keys gives its variable the value at the current
// row (show time × rows per second), as setVariable would. In play mode the tracks come from
// their files in the data folder; in edit mode the show also talks to a sync editor over TCP,
// which edits the keys live, pauses and seeks the show, and saves the track files.
#pragma once

#include <stdint.h>
#include <sys/socket.h>

#include "system/player/player.h"
#include "system/sync/syncTrack.h"

#define SYNC_DEFAULT_ROWS_PER_SECOND 16.0f
#define SYNC_DEFAULT_HOST "127.0.0.1"
#define SYNC_DEFAULT_PORT 1338

// Rows per second of the tracks (for example beats per minute / 60 × rows per beat); 16 unless
// set. A value that is not above 0 is refused (logged) and the setting stays.
void syncSetRowsPerSecond(float rowsPerSecond);
float syncGetRowsPerSecond(void);

// Binds the scene's variable variableName to the track trackName ("Group:NAME"; the part before
// the colon groups the tracks in the editors) and loads the track's file from the data folder if
// the track is new. Called in the scene's init callback, after the variable is registered.
// Several variables may follow one track. 0, or -1 (logged) when the scene has no such variable
// or the variable is bound already.
int syncBindVariable(playerScene *scene, const char *variableName, const char *trackName);

// Edit mode: from now on the show connects to a sync editor at address ("HOST:PORT", "HOST",
// "[IPV6]:PORT", or null for 127.0.0.1:1338; every address the host has is tried in turn) and
// the keyboard's transport keys work. 0, or -1 (logged) when the address cannot be read or
// resolved; edit mode is then off. While an editor is connected its keys are the tracks' keys
// (each greeting empties the tracks) and the show does not end at its end: the clock stands
// there (timerSetHoldAtEnd) until the editor or the keyboard sets it back. Paused beside a
// connected editor the show stands exactly on a row, the one the editor's cursor is on: a pause
// (the editor's or Space) stands on the row of its frame and sends it unless the editor named a
// row itself, and a step while paused stands on the row it reaches and sends it. An editor that
// closes the connection before answering the greeting is busy with another show: said once.
int syncEditInit(const char *address);
int syncIsEditing(void);

// The keyboard's transport keys (Space pauses, Left and Right step a second, Home goes to 0:00)
// without an editor too: live code turns them on for its session. Edit mode has them anyway,
// and tells a connected editor where they went. Kept over syncDeinit.
void syncSetKeyboardTransport(int on);

// Once per frame, between the clock's update and the player's run: in edit mode polls the
// keyboard's transport and the editor's socket (never waiting), then gives every bound variable
// whose track has keys its value at the frame's row. Allocates nothing and touches no file in
// play mode.
void syncUpdate(void);

// Forgets every binding and keeps the tracks with their keys: for code that is about to free its
// scenes and bind its variables again (live code's swap).
void syncUnbindVariables(void);

// Play mode: reads the file of the track it belongs to again (fileName as syncTrackFileName
// writes it, "data/sync_....track"). 1 when the track took the file's keys; 0 when no track has
// that file or a sync editor owns the keys; -1 when the file cannot be read: the track keeps its
// old keys (the reason was logged, or the file is gone).
int syncReloadTrackFile(const char *fileName);

// Closes the connection and forgets every binding and track. Call after the player's clean-up.
void syncDeinit(void);

// Seam: how syncEditInit turns a host into addresses (the system's resolver unless set; null
// restores it). Fills at most `most` addresses and their count; 0, or a resolver error (EAI_*).
typedef struct {
    struct sockaddr_storage address;
    socklen_t length;
} syncAddress_t;
typedef int (*syncResolver_t)(const char *host, int port, syncAddress_t *addresses, int most, int *count);
void syncSetResolver(syncResolver_t resolver);

// The track of that name, or null; for tests and tools.
const syncTrack_t *syncGetTrack(const char *trackName);

// The tracks in the order of their first binding, for viewers of the running show: how many,
// and track index's name and value at the current show time. Returns the track's key count
// (0: no keys, the value reads 0), or -1 for an index out of range. Allocates nothing.
int syncGetTrackCount(void);
int syncGetTrackState(int index, const char **name, float *value);
