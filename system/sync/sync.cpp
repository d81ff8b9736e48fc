// Live sync (see sync.h): bindings of scene variables to keyframe tracks, the per-frame update,
// and the edit-mode client of a sync editor. The editor is a stranger on the wire: the socket is
// non-blocking and polled once per frame, a message is taken only once all of it is in, every
// index is checked, and anything malformed drops the connection with one error line while the
// show plays on from the keys it has.
#include "system/sync/sync.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/debug/debugPrint.h"
#include "system/io/dataPath.h"
#include "system/io/fileSave.h"
#include "system/sync/syncProtocol.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"

static const int RETRY_INTERVAL_MS = 1000;
static const int HUNG_ATTEMPT_MS = 3000;  // a connection attempt this old is said to hang
static const size_t INPUT_BYTES = 4096;
static const size_t OUTPUT_BACKLOG = 4096;  // bytes an editor may leave unread before rows are skipped
static const float KEYBOARD_SEEK_SECONDS = 1.0f;

namespace {

struct syncTrackEntry {
    std::string name;
    syncTrack_t track{};
};

struct syncBinding {
    playerScene *scene;
    playerSceneVariables *variable;
    size_t track;  // index into the tracks
    // While the track has keys it drives the variable; the value it held before is given back
    // when the track loses its last key.
    bool driving;
    float decimalBefore;
    int32_t integerBefore;
};

struct peerAddress {
    sockaddr_storage address;
    socklen_t length;
};

enum connectionState { OFFLINE, CONNECTING, GREETING, CONNECTED };

}  // namespace

// ---- Module state ----
static struct {
    float rowsPerSecond = SYNC_DEFAULT_ROWS_PER_SECOND;
    std::vector<syncTrackEntry> tracks;  // in the order of their first binding
    std::vector<syncBinding> bindings;
    // Edit mode.
    bool editing = false;
    std::string address;                 // "HOST:PORT", for the messages
    std::vector<peerAddress> peers;      // every address the host has, tried in turn
    size_t peer = 0;                     // the one being tried
    syncResolver_t resolver = nullptr;
    int socket = -1;
    connectionState state = OFFLINE;
    uint64_t nextAttemptMs = 0;
    uint64_t attemptStartMs = 0;
    bool notedOffline = false;           // a note already says the editor is not there
    bool notedHung = false;              // a note already says an attempt hangs
    bool notedBusy = false;              // a note already says the editor turned the show away
    bool holdingEnd = false;             // the clock is held at the show's end for the editor
    std::vector<unsigned char> input;    // INPUT_BYTES, made when edit mode starts
    size_t inputUsed = 0;
    std::vector<unsigned char> output;   // what the socket has not taken yet
    size_t outputSent = 0;
    bool rowSent = false;
    int32_t lastRow = 0;                 // the row the editor last heard of
    bool keyboard = false;               // transport keys without an editor (live code)
    bool seekedThisFrame = false;        // the frame's time is stale until the clock's next reading
    bool transportMoved = false;         // the keyboard moved or paused the show: the editor hears the row
    // The row the show stands on and the time it became (named by the editor, or the row the
    // show reported when it paused or stepped while paused): while the clock stands there, tracks
    // are read at that very row.
    bool named = false;
    bool namedPending = false;           // named this frame: the clock reads its time on the next
    // The editor paused the show in this poll, in the frame of this row; unless the editor also
    // names a row in the same poll, the show stands on this one and says so.
    bool pausedByEditor = false;
    int32_t pausedRow = 0;
    int32_t namedRow = 0;
    float namedTime = 0;
    float namedRowsPerSecond = 0;
    // An editor may flood: saves asked within one frame are made once, at its end, and a refusal
    // that repeats is said once, its repeats counted and said when they stop.
    bool seekPending = false;
    float seekTarget = 0;
    bool saveAsked = false;
    std::string saveRefused;             // the lines of the last save, when it was refused
    unsigned long saveRepeats = 0;
    size_t keyRefusedTrack = (size_t)-1; // the track whose keys are being refused
    unsigned long keyRepeats = 0;
} sy;

// ---- Internal helpers ----

static uint64_t milliseconds(void)
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The show's row this frame, fractional.
static double frameRow(void)
{
    float time = timerGetTime();
    if (sy.named && timerIsPaused() && (time == sy.namedTime || sy.namedPending) &&
        sy.rowsPerSecond == sy.namedRowsPerSecond)
        return sy.namedRow;
    return (double)time * sy.rowsPerSecond;
}

static int32_t wholeRow(double fractional)
{
    double row = std::floor(fractional);
    if (!(row > -2147483648.0))
        return INT32_MIN;
    if (row > 2147483647.0)
        return INT32_MAX;
    return (int32_t)row;
}

// The time of a row: the float nearest to it may lie a hair before the row, and a frame would
// then read the row before; the first float that does not is taken.
static float timeOfRow(int32_t row)
{
    float time = (float)(row / (double)sy.rowsPerSecond);
    while ((double)time * sy.rowsPerSecond < (double)row)
        time = std::nextafter(time, INFINITY);
    return time;
}

static void loadTrackFile(syncTrackEntry &entry)
{
    char fileName[4096], resolved[4096];
    if (syncTrackFileName(entry.name.c_str(), fileName, sizeof fileName) < 0) {
        debugError("Track \"%s\": its file name is too long; the track has no keys.", entry.name.c_str());
        return;
    }
    // A save of this track that was killed before its rename left its temporary file.
    fileSaveRemoveStale(dataPathForSaving(fileName, resolved, sizeof resolved));
    const char *path = dataPathResolve(fileName, resolved, sizeof resolved);
    int loaded = syncTrackLoad(&entry.track, path);
    // A name with '/' once stood for a sub-folder; such a file is read until it is saved anew.
    char oldName[4096];
    if (loaded == SYNC_LOAD_MISSING && syncTrackOldFileName(entry.name.c_str(), oldName, sizeof oldName) > 0) {
        loaded = syncTrackLoad(&entry.track, dataPathResolve(oldName, resolved, sizeof resolved));
        if (loaded != SYNC_LOAD_MISSING)
            debugNote("Track \"%s\" is read from \"%s\"; it is saved as \"%s\".", entry.name.c_str(), oldName,
                      fileName);
    }
    if (loaded == SYNC_LOAD_MISSING)
        debugNote("Track file \"%s\" not found: track \"%s\" has no keys.", fileName, entry.name.c_str());
}

// The count of refused saves and keys not said yet, said now: the refusals stopped.
static void endRefusals(void)
{
    if (sy.saveRepeats)
        debugError("The sync editor's save was refused %lu more times, as above.", sy.saveRepeats);
    if (sy.keyRepeats && sy.keyRefusedTrack < sy.tracks.size())
        debugError("Track \"%s\": %lu more keys from the sync editor were not stored.",
                   sy.tracks[sy.keyRefusedTrack].name.c_str(), sy.keyRepeats);
    sy.saveRefused.clear();
    sy.saveRepeats = 0;
    sy.keyRefusedTrack = (size_t)-1;
    sy.keyRepeats = 0;
}

static void saveTrackFiles(void)
{
    int saved = 0;
    std::string refused;
    char message[4096 + 200];
    for (syncTrackEntry &entry : sy.tracks) {
        char fileName[4096], resolved[4096];
        if (syncTrackFileName(entry.name.c_str(), fileName, sizeof fileName) < 0) {
            refused += "Track \"" + entry.name + "\": its file name is too long; it is not saved.\n";
            continue;
        }
        if (syncTrackWrite(&entry.track, dataPathForSaving(fileName, resolved, sizeof resolved), message,
                           sizeof message) == 0)
            saved++;
        else
            refused += std::string(message) + "\n";
    }
    if (!refused.empty() && refused == sy.saveRefused) {
        sy.saveRepeats++;
        return;
    }
    endRefusals();
    for (size_t from = 0, end; (end = refused.find('\n', from)) != std::string::npos; from = end + 1)
        debugError("%s", refused.substr(from, end - from).c_str());
    sy.saveRefused = refused;
    debugNote("Sync editor asked to save: %d of %d track files written.", saved, (int)sy.tracks.size());
}

static void storeKey(const syncMessage_t &message)
{
    syncTrack_t &track = sy.tracks[message.track].track;
    if (syncTrackSetKey(&track, message.row, message.value, message.interpolation) == 0) {
        if (sy.keyRefusedTrack == message.track)
            endRefusals();
        return;
    }
    if (sy.keyRefusedTrack == message.track) {
        sy.keyRepeats++;
        return;
    }
    endRefusals();
    sy.keyRefusedTrack = message.track;
    if (track.count >= SYNC_TRACK_MAX_KEYS)
        debugError("Track \"%s\" holds the %d keys a track may have: the key on row %d is not stored (more such keys "
                   "are counted, not each said).",
                   sy.tracks[message.track].name.c_str(), SYNC_TRACK_MAX_KEYS, message.row);
    else
        debugError("Out of memory: track \"%s\" could not store the key on row %d (more such keys are counted, not "
                   "each said).",
                   sy.tracks[message.track].name.c_str(), message.row);
}

// Seeks asked within one frame (an editor may send thousands of rows at once) become one: the
// last is made once the frame's keys and messages are in. Each would otherwise place the music
// anew, holding its device and restarting its decoder.
static void seekTo(float seconds)
{
    sy.seekTarget = seconds > 0 ? seconds : 0;
    sy.seekPending = true;
    sy.seekedThisFrame = true;
}

static void makePendingSeek(void)
{
    if (sy.seekPending)
        timerSetTime(sy.seekTarget);
    sy.seekPending = false;
}

static void sendRow(int32_t row);

// The clock goes to the very time the row became, and while it stands there the tracks read
// that row, from this frame on.
static void nameRow(int32_t row)
{
    sy.namedTime = timeOfRow(row);
    sy.namedRow = row;
    sy.namedRowsPerSecond = sy.rowsPerSecond;
    sy.named = true;
    sy.namedPending = true;
    seekTo(sy.namedTime);
}

// The show stands on the row (none before the first) and the editor's cursor goes there too.
static void standOnRow(int32_t row)
{
    nameRow(row < 0 ? 0 : row);
    if (!(sy.rowSent && sy.lastRow == sy.namedRow))
        sendRow(sy.namedRow);
}

// ---- Connection ----

static void releaseEnd(void)
{
    if (sy.holdingEnd)
        timerSetHoldAtEnd(0);
    sy.holdingEnd = false;
}

static void closeSocket(void)
{
    endRefusals();
    if (sy.socket >= 0)
        close(sy.socket);
    sy.socket = -1;
    sy.state = OFFLINE;
    sy.peer = 0;
    releaseEnd();
    sy.inputUsed = 0;
    sy.output.clear();
    sy.outputSent = 0;
    sy.nextAttemptMs = milliseconds() + RETRY_INTERVAL_MS;
}

// A connection that could not be made: said once until the editor is reached again.
static void attemptFailed(const char *reason)
{
    closeSocket();
    if (!sy.notedOffline)
        debugNote("No sync editor at %s (%s); playing from the track files, trying again every second.",
                  sy.address.c_str(), reason);
    sy.notedOffline = true;
}

static void connectionLost(void)
{
    // An editor that closes before answering the greeting has turned the show away (it serves
    // another one): said once, not at every attempt.
    bool turnedAway = sy.state == GREETING;
    closeSocket();
    if (!turnedAway)
        debugNote("The sync editor at %s closed the connection; trying again every second.", sy.address.c_str());
    else if (!sy.notedBusy)
        debugNote("The sync editor at %s is busy (it closed the connection before answering the greeting); trying "
                  "again every second.",
                  sy.address.c_str());
    sy.notedBusy = sy.notedBusy || turnedAway;
    sy.notedOffline = true;
}

static void connectionMalformed(const char *reason)
{
    closeSocket();
    debugError("The sync editor at %s sent a malformed message (%s); the connection is dropped.",
               sy.address.c_str(), reason);
    sy.notedOffline = true;
}

static void queue(const unsigned char *bytes, size_t size)
{
    sy.output.insert(sy.output.end(), bytes, bytes + size);
}

// Sends what the socket takes without waiting. False when the connection is gone.
static bool flushOutput(void)
{
    while (sy.outputSent < sy.output.size()) {
        ssize_t sent = send(sy.socket, sy.output.data() + sy.outputSent, sy.output.size() - sy.outputSent,
                            MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        if (sent <= 0)
            return false;
        sy.outputSent += (size_t)sent;
    }
    sy.output.clear();
    sy.outputSent = 0;
    return true;
}

// Takes what has arrived. False when the connection is gone (closedCleanly says whether the
// editor closed it between messages).
static bool receive(bool *closedCleanly)
{
    while (sy.inputUsed < sy.input.size()) {
        ssize_t got = recv(sy.socket, sy.input.data() + sy.inputUsed, sy.input.size() - sy.inputUsed, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        if (got <= 0) {
            *closedCleanly = got == 0 && sy.inputUsed == 0;
            return false;
        }
        sy.inputUsed += (size_t)got;
    }
    return true;
}

static void consumeInput(size_t count)
{
    std::memmove(sy.input.data(), sy.input.data() + count, sy.inputUsed - count);
    sy.inputUsed -= count;
}

// The address being tried, as numbers, for the messages.
static std::string peerText(void)
{
    const peerAddress &p = sy.peers[sy.peer];
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (getnameinfo((const sockaddr *)&p.address, p.length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return p.address.ss_family == AF_INET6 ? std::string("[") + host + "]:" + port : std::string(host) + ":" + port;
}

static void startAttempt(void);

// The address being tried did not answer: the host's next one is tried at once; when none is
// left the attempt has failed.
static void addressFailed(const char *reason)
{
    if (sy.peer + 1 >= sy.peers.size()) {
        attemptFailed(reason);
        return;
    }
    if (sy.socket >= 0)
        close(sy.socket);
    sy.socket = -1;
    sy.state = OFFLINE;
    sy.peer++;
    startAttempt();
}

static void startAttempt(void)
{
    const peerAddress &peer = sy.peers[sy.peer];
    sy.attemptStartMs = milliseconds();
    sy.socket = ::socket(peer.address.ss_family, SOCK_STREAM, 0);
    if (sy.socket < 0) {
        addressFailed(std::strerror(errno));
        return;
    }
    int flags = fcntl(sy.socket, F_GETFL, 0);
    if (flags < 0 || fcntl(sy.socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        addressFailed(std::strerror(errno));
        return;
    }
    int one = 1;
    setsockopt(sy.socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(sy.socket, (const sockaddr *)&peer.address, peer.length) < 0 && errno != EINPROGRESS) {
        addressFailed(std::strerror(errno));
        return;
    }
    sy.state = CONNECTING;
}

static void checkConnected(void)
{
    pollfd p = {sy.socket, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) {
        // Never waited for: an attempt that hangs (a host that drops it) is said once, and the
        // host's next address is tried meanwhile.
        if (milliseconds() - sy.attemptStartMs < (uint64_t)HUNG_ATTEMPT_MS)
            return;
        bool another = sy.peer + 1 < sy.peers.size();
        if (!sy.notedHung)
            debugNote("Connecting to the sync editor at %s (%s) has hung for %d seconds; %s.", sy.address.c_str(),
                      peerText().c_str(), HUNG_ATTEMPT_MS / 1000,
                      another ? "trying its next address" : "still waiting");
        sy.notedHung = true;
        if (another)
            addressFailed("no answer");
        return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(sy.socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    if (error) {
        addressFailed(std::strerror(error));
        return;
    }
    sy.output.reserve(64 + sy.tracks.size() * 64);
    queue((const unsigned char *)SYNC_GREETING_SHOW, sizeof SYNC_GREETING_SHOW - 1);
    sy.state = GREETING;
}

static void applyMessage(const syncMessage_t &message)
{
    switch (message.command) {
    case SYNC_CMD_SET_KEY:
        storeKey(message);
        break;
    case SYNC_CMD_DELETE_KEY:
        syncTrackDeleteKey(&sy.tracks[message.track].track, message.row);
        break;
    case SYNC_CMD_SET_ROW:
        nameRow(message.row);
        // The editor's cursor is there already: no need to tell it.
        sy.rowSent = true;
        sy.lastRow = message.row;
        sy.pausedByEditor = false;
        break;
    case SYNC_CMD_PAUSE:
        if (message.pause && !timerIsPaused()) {
            // A row named in this poll is where the clock goes; else the row of the frame.
            sy.pausedRow = sy.namedPending ? sy.namedRow : wholeRow(frameRow());
            sy.pausedByEditor = true;
        }
        if (!message.pause)
            sy.pausedByEditor = false;
        timerSetPaused(message.pause);
        break;
    case SYNC_CMD_SAVE_TRACKS:
        sy.saveAsked = true;
        break;
    default:
        break;
    }
}

static void pollEditor(void)
{
    if (sy.state == OFFLINE) {
        if (milliseconds() < sy.nextAttemptMs)
            return;
        startAttempt();
    }
    if (sy.state == CONNECTING)
        checkConnected();
    if (sy.state == OFFLINE || sy.state == CONNECTING)
        return;

    bool closedCleanly = false;
    if (!flushOutput()) {
        connectionLost();
        return;
    }
    bool open = receive(&closedCleanly);
    char reason[160];
    size_t taken = 0;
    if (sy.state == GREETING) {
        int result = syncProtocolReadGreeting(sy.input.data(), sy.inputUsed, reason, sizeof reason);
        if (result == SYNC_READ_MALFORMED) {
            connectionMalformed(reason);
            return;
        }
        if (result > 0) {
            taken = (size_t)result;
            sy.state = CONNECTED;
            sy.notedOffline = false;
            sy.notedHung = false;
            sy.notedBusy = false;
            sy.rowSent = false;
            debugNote("Connected to the sync editor at %s.", sy.address.c_str());
            // The editor's keys are the keys: every track starts empty and is filled by what the
            // editor sends, so the picture shows nothing the editor does not.
            for (syncTrackEntry &entry : sy.tracks)
                entry.track.count = 0;
            // Its cursor may stand past the show's end: the show waits there instead of ending.
            if (!sy.holdingEnd)
                timerSetHoldAtEnd(1);
            sy.holdingEnd = true;
            // Every track is asked for, whatever its name's length: the indices are their places.
            std::vector<unsigned char> message;
            for (const syncTrackEntry &entry : sy.tracks) {
                message.resize(5 + entry.name.size());
                queue(message.data(), syncProtocolWriteGetTrack(entry.name.c_str(), message.data(), message.size()));
            }
        }
    }
    if (sy.state == CONNECTED) {
        for (;;) {
            syncMessage_t message;
            int result = syncProtocolRead(sy.input.data() + taken, sy.inputUsed - taken, (uint32_t)sy.tracks.size(),
                                          &message, reason, sizeof reason);
            if (result == SYNC_READ_MALFORMED) {
                connectionMalformed(reason);
                return;
            }
            if (result == SYNC_READ_MORE)
                break;
            taken += (size_t)result;
            applyMessage(message);
        }
        // The editor's cursor may still be on the row before the frame's: the show stands on the
        // row it shows and says which.
        if (sy.pausedByEditor)
            standOnRow(sy.pausedRow);
        sy.pausedByEditor = false;
        if (sy.state != CONNECTED)
            return;
    }
    consumeInput(taken);
    if (!open) {
        if (closedCleanly || sy.inputUsed == 0) {
            connectionLost();
        } else {
            std::snprintf(reason, sizeof reason, "the connection closed inside a message, %zu bytes into it",
                          sy.inputUsed);
            connectionMalformed(reason);
        }
        return;
    }
    if (!flushOutput())
        connectionLost();
}

// Beside a connected editor a paused show stands on whole rows: on the row of the frame it
// paused in, and on the row each step lands in, each told to the editor.
static void keyboardTransport(void)
{
    bool beside = sy.state == CONNECTED;
    if (spacePressed % 2) {
        int32_t row = wholeRow(frameRow());
        timerSetPaused(!timerIsPaused());
        sy.seekedThisFrame = true;  // the standing time is read on the next frame
        if (beside && timerIsPaused())
            standOnRow(row);
    }
    if (homePressed || leftPressed || rightPressed) {
        // Steps from the time after Home, so Home then Right lands on the first second.
        float base = homePressed ? 0 : timerGetTime();
        float target = base + KEYBOARD_SEEK_SECONDS * (rightPressed - leftPressed);
        if (beside && timerIsPaused())
            standOnRow(wholeRow((double)std::fmax(target, 0.0f) * sy.rowsPerSecond));
        else
            seekTo(target);
    }
    if (spacePressed || homePressed || leftPressed || rightPressed)
        sy.transportMoved = true;
}

// Queues the row for the editor's cursor unless the editor leaves its socket unread.
static void sendRow(int32_t row)
{
    if (sy.state != CONNECTED)
        return;
    unsigned char message[5];
    size_t length = syncProtocolWriteSetRow(row, message, sizeof message);
    // An editor that does not read its socket does not get the rows in between.
    if (sy.output.size() - sy.outputSent > OUTPUT_BACKLOG)
        return;
    queue(message, length);
    sy.rowSent = true;
    sy.lastRow = row;
    if (!flushOutput())
        connectionLost();
}

// While playing, the editor's cursor follows the show row by row; while paused it follows the
// show's own transport keys.
static void followRow(void)
{
    if (sy.state != CONNECTED || (timerIsPaused() && !sy.transportMoved))
        return;
    int32_t row = wholeRow(frameRow());
    if (sy.rowSent && row == sy.lastRow)
        return;
    sendRow(row);
}

static void applyTracks(void)
{
    double row = frameRow();
    for (syncBinding &binding : sy.bindings) {
        const syncTrack_t &track = sy.tracks[binding.track].track;
        playerSceneVariables *variable = binding.variable;
        if (track.count) {
            if (!binding.driving) {
                binding.driving = true;
                binding.decimalBefore = variable->type == VARIABLE_DECIMAL ? variable->value.decimal : 0;
                binding.integerBefore = variable->type == VARIABLE_INTEGER ? variable->value.integer : 0;
            }
            setVariable(binding.scene, variable, nullptr, syncTrackValue(&track, row));
        } else if (binding.driving) {
            binding.driving = false;
            if (variable->type == VARIABLE_DECIMAL)
                *variable->pointer.decimal = variable->value.decimal = binding.decimalBefore;
            else if (variable->type == VARIABLE_INTEGER)
                *variable->pointer.integer = variable->value.integer = binding.integerBefore;
        }
    }
}

// ---- Interface ----

void syncSetRowsPerSecond(float rowsPerSecond)
{
    if (!(rowsPerSecond > 0) || std::isinf(rowsPerSecond)) {
        debugNote("Rows per second must be above 0: %g is refused, %g stays.", rowsPerSecond, sy.rowsPerSecond);
        return;
    }
    sy.rowsPerSecond = rowsPerSecond;
}

float syncGetRowsPerSecond(void) { return sy.rowsPerSecond; }

int syncBindVariable(playerScene *scene, const char *variableName, const char *trackName)
{
    if (!scene || !variableName || !trackName) {
        debugNote("syncBindVariable error: scene, variable name and track name are all needed");
        return -1;
    }
    playerSceneVariables *variable = getVariable(scene, variableName);
    if (!variable) {
        debugNote("syncBindVariable error: variable name '%s' not found in scene '%s'", variableName, scene->name);
        return -1;
    }
    for (const syncBinding &binding : sy.bindings) {
        if (binding.variable == variable) {
            debugNote("syncBindVariable error: variable '%s'.'%s' already follows track \"%s\"", scene->name,
                      variableName, sy.tracks[binding.track].name.c_str());
            return -1;
        }
    }
    size_t track = 0;
    while (track < sy.tracks.size() && sy.tracks[track].name != trackName)
        track++;
    if (track == sy.tracks.size()) {
        sy.tracks.emplace_back();
        sy.tracks.back().name = trackName;
        loadTrackFile(sy.tracks.back());
        // A connected editor learns of the track at once; its index is its place in the list.
        if (sy.state == CONNECTED) {
            std::vector<unsigned char> message(5 + std::strlen(trackName));
            queue(message.data(), syncProtocolWriteGetTrack(trackName, message.data(), message.size()));
        }
    }
    sy.bindings.push_back(syncBinding{scene, variable, track, false, 0, 0});
    return 0;
}

// "HOST:PORT", "HOST", "[IPV6]:PORT" or "[IPV6]"; an address of several colons without brackets
// is an IPv6 address without a port. False when it cannot be read.
static bool splitAddress(const char *address, std::string *host, int *port)
{
    *host = SYNC_DEFAULT_HOST;
    *port = SYNC_DEFAULT_PORT;
    if (!address || !*address)
        return true;
    std::string text = address;
    std::string portText;
    bool hasPort = false;
    if (text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos || close == 1)
            return false;
        *host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return false;
            portText = text.substr(close + 2);
            hasPort = true;
        }
    } else {
        size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
            *host = text.substr(0, colon);
            portText = text.substr(colon + 1);
            hasPort = true;
        } else {
            *host = text;
        }
        if (host->empty())
            *host = SYNC_DEFAULT_HOST;
    }
    if (hasPort) {
        char *end = nullptr;
        long value = std::strtol(portText.c_str(), &end, 10);
        if (portText.empty() || *end || value < 1 || value > 65535)
            return false;
        *port = (int)value;
    }
    return true;
}

static int resolveAddresses(const char *host, int port, syncAddress_t *addresses, int most, int *count)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    char portText[16];
    std::snprintf(portText, sizeof portText, "%d", port);
    int result = getaddrinfo(host, portText, &hints, &found);
    *count = 0;
    if (result != 0)
        return result;
    for (addrinfo *a = found; a && *count < most; a = a->ai_next) {
        if (a->ai_addrlen > sizeof addresses[0].address)
            continue;
        std::memcpy(&addresses[*count].address, a->ai_addr, a->ai_addrlen);
        addresses[*count].length = a->ai_addrlen;
        (*count)++;
    }
    freeaddrinfo(found);
    return *count ? 0 : EAI_NONAME;
}

void syncSetResolver(syncResolver_t resolver) { sy.resolver = resolver; }

int syncEditInit(const char *address)
{
    std::string host;
    int port = 0;
    if (!splitAddress(address, &host, &port)) {
        debugNote("Sync editor address '%s' is not HOST:PORT with a port from 1 to 65535; no sync editor is used.",
                  address);
        return -1;
    }
    syncAddress_t found[16];
    int count = 0;
    int result = (sy.resolver ? sy.resolver : resolveAddresses)(host.c_str(), port, found, 16, &count);
    if (result != 0 || count <= 0) {
        debugNote("Sync editor host '%s' not found (%s); no sync editor is used.", host.c_str(),
                  gai_strerror(result ? result : EAI_NONAME));
        return -1;
    }
    sy.peers.clear();
    for (int i = 0; i < count && i < 16; i++)
        sy.peers.push_back(peerAddress{found[i].address, found[i].length});
    sy.peer = 0;
    sy.address = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    sy.input.assign(INPUT_BYTES, 0);
    sy.inputUsed = 0;
    sy.editing = true;
    sy.state = OFFLINE;
    sy.nextAttemptMs = 0;
    sy.notedOffline = false;
    sy.notedHung = false;
    sy.notedBusy = false;
    debugNote("Edit mode: connecting to a sync editor at %s.", sy.address.c_str());
    return 0;
}

int syncIsEditing(void) { return sy.editing ? 1 : 0; }

void syncSetKeyboardTransport(int on) { sy.keyboard = on != 0; }

void syncUpdate(void)
{
    // The clock has read the time of the row named last frame.
    sy.namedPending = false;
    if (sy.editing || sy.keyboard)
        keyboardTransport();
    if (sy.editing)
        pollEditor();
    makePendingSeek();
    if (sy.saveAsked) {
        sy.saveAsked = false;
        saveTrackFiles();
    }
    if (!sy.bindings.empty())
        applyTracks();
    if (sy.editing && !sy.seekedThisFrame) {
        followRow();
        sy.transportMoved = false;
    }
    sy.seekedThisFrame = false;
}

void syncUnbindVariables(void) { sy.bindings.clear(); }

int syncReloadTrackFile(const char *fileName)
{
    if (sy.editing || !fileName)
        return 0;
    for (syncTrackEntry &entry : sy.tracks) {
        char name[4096], resolved[4096];
        if (syncTrackFileName(entry.name.c_str(), name, sizeof name) < 0 || std::strcmp(name, fileName) != 0)
            continue;
        syncTrack_t fresh{};
        if (syncTrackLoad(&fresh, dataPathResolve(fileName, resolved, sizeof resolved)) != SYNC_LOAD_OK) {
            syncTrackClear(&fresh);
            return -1;
        }
        syncTrackClear(&entry.track);
        entry.track = fresh;
        return 1;
    }
    return 0;
}

void syncDeinit(void)
{
    endRefusals();
    sy.saveAsked = false;
    sy.seekPending = false;
    if (sy.socket >= 0)
        close(sy.socket);
    sy.socket = -1;
    sy.state = OFFLINE;
    releaseEnd();
    sy.editing = false;
    sy.peers.clear();
    sy.named = false;
    sy.namedPending = false;
    sy.transportMoved = false;
    sy.seekedThisFrame = false;
    for (syncTrackEntry &entry : sy.tracks)
        syncTrackClear(&entry.track);
    sy.tracks.clear();
    sy.bindings.clear();
    sy.input.clear();
    sy.output.clear();
    sy.outputSent = 0;
    sy.inputUsed = 0;
    sy.rowsPerSecond = SYNC_DEFAULT_ROWS_PER_SECOND;
}

const syncTrack_t *syncGetTrack(const char *trackName)
{
    for (const syncTrackEntry &entry : sy.tracks)
        if (trackName && entry.name == trackName)
            return &entry.track;
    return nullptr;
}

int syncGetTrackCount(void) { return (int)sy.tracks.size(); }

int syncGetTrackState(int index, const char **name, float *value)
{
    if (index < 0 || (size_t)index >= sy.tracks.size())
        return -1;
    const syncTrackEntry &entry = sy.tracks[(size_t)index];
    if (name)
        *name = entry.name.c_str();
    if (value)
        *value = syncTrackValue(&entry.track, (double)timerGetTime() * sy.rowsPerSecond);
    return (int)entry.track.count;
}
