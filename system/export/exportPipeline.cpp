// The frame hand-over between the rendering and the writer thread (see exportPipeline.h).
#include "exportPipeline.h"

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Pairs a buffer with its frame number while it waits, since buffers are reused in turn and say
// nothing about which frame they hold.
struct pendingFrame {
    uint8_t *buffer;
    int frameNumber;
};

// A queue of at most the slot count, in storage made at the start: nothing is allocated
// while frames pass.
template <typename T> struct ring {
    std::vector<T> items;
    size_t head = 0, count = 0;
    void reset(size_t capacity)
    {
        items.assign(capacity, T());
        head = count = 0;
    }
    bool empty() const { return count == 0; }
    // Has no check for a full ring. It cannot overflow here because each ring has room for every
    // slot, and a buffer sits in one ring at a time. With 3 slots, head 2 and count 2, the next
    // item goes to (2 + 2) % 3 = 1.
    void push(T item)
    {
        items[(head + count) % items.size()] = item;
        count++;
    }
    // The ring must not be empty: both callers wait for that under the lock first.
    T pop()
    {
        T item = items[head];
        head = (head + 1) % items.size();
        count--;
        return item;
    }
};

// ---- Module state ----
static struct {
    // Owns the frame memory. The rings hold plain pointers into it, so it must not be resized
    // while the writer runs.
    std::vector<std::vector<uint8_t>> slots;
    std::mutex lock;
    // Serves both directions, a filled buffer for the writer and a free one for the renderer, so
    // each waiter tests its own condition again after waking.
    std::condition_variable changed;
    ring<uint8_t *> freeBuffers;
    ring<pendingFrame> filled;
    bool closing = false;
    bool failed = false;
    std::string failure;
    exportFrameWriter_t writer = nullptr;
    void *context = nullptr;
    std::thread thread;
    double writerSeconds = 0;
    double waitSeconds = 0;
    double writerCpuSeconds = 0; // processor time of the writer thread, set when it ends
} handover; // not named pipe: that is POSIX's pipe()

static double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This clock counts only the thread that asks, so the call has to be made on the writer thread
// itself. Gives 0 if the clock cannot be read.
static double threadCpuSeconds(void)
{
    timespec t;
    return clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0 ? t.tv_sec + t.tv_nsec / 1e9 : 0;
}

static void writerLoop(void)
{
    pthread_setname_np(pthread_self(), "export-writer");
    for (;;) {
        pendingFrame frame;
        {
            std::unique_lock<std::mutex> guard(handover.lock);
            handover.changed.wait(guard, [] { return !handover.filled.empty() || handover.closing; });
            // Reached with an empty queue only when closing is set, so frames submitted before the
            // finish are still taken first.
            if (handover.filled.empty()) {
                handover.writerCpuSeconds = threadCpuSeconds();
                return;
            }
            frame = handover.filled.pop();
        }
        bool ok = true;
        std::string message;
        // Read without the lock: while the thread runs, only this thread changes failed. After a
        // failure the remaining frames are taken off the queue but not written, and their buffers
        // still go back.
        if (!handover.failed) {
            auto start = std::chrono::steady_clock::now();
            // Called without the lock held, so the renderer can take and submit other buffers
            // during a slow write.
            ok = handover.writer(handover.context, frame.buffer, frame.frameNumber, &message);
            handover.writerSeconds += secondsSince(start);
        }
        {
            std::lock_guard<std::mutex> guard(handover.lock);
            if (!ok && !handover.failed) {
                handover.failed = true;
                handover.failure = message;
            }
            handover.freeBuffers.push(frame.buffer);
        }
        handover.changed.notify_all();
    }
}

bool exportPipelineStart(size_t frameBytes, int slots, exportFrameWriter_t writer, void *context)
{
    try {
        handover.slots.assign((size_t)slots, std::vector<uint8_t>(frameBytes));
    } catch (const std::bad_alloc &) {
        handover.slots.clear();
        return false;
    }
    handover.freeBuffers.reset(handover.slots.size());
    handover.filled.reset(handover.slots.size());
    for (auto &slot : handover.slots)
        handover.freeBuffers.push(slot.data());
    handover.closing = false;
    handover.failed = false;
    handover.failure.clear();
    handover.writer = writer;
    handover.context = context;
    handover.writerSeconds = 0;
    handover.waitSeconds = 0;
    handover.writerCpuSeconds = 0;
    try {
        // Started last, because the new thread reads the queues, the writer and its context at
        // once.
        handover.thread = std::thread(writerLoop);
    } catch (const std::system_error &) {
        handover.slots.clear();
        return false;
    }
    return true;
}

// The wait also ends on failure, and then null is returned even if a buffer is free. The time
// counted includes getting the lock.
uint8_t *exportPipelineAcquire(void)
{
    auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(handover.lock);
    handover.changed.wait(guard, [] { return !handover.freeBuffers.empty() || handover.failed; });
    handover.waitSeconds += secondsSince(start);
    if (handover.failed)
        return nullptr;
    return handover.freeBuffers.pop();
}

// From here the buffer belongs to the writer and must not be touched until exportPipelineAcquire
// gives it out again. Frames are written in the order they are submitted.
void exportPipelineSubmit(uint8_t *buffer, int frameNumber)
{
    {
        std::lock_guard<std::mutex> guard(handover.lock);
        handover.filled.push(pendingFrame{buffer, frameNumber});
    }
    handover.changed.notify_all();
}

bool exportPipelineFinish(std::string *message)
{
    {
        std::lock_guard<std::mutex> guard(handover.lock);
        handover.closing = true;
    }
    handover.changed.notify_all();
    // Skipped if no thread is running, as after a failed start or a second finish. Once joined,
    // the writer no longer uses the buffers, so they can be freed, and its results can be read
    // without the lock.
    if (handover.thread.joinable())
        handover.thread.join();
    handover.slots.clear();
    handover.freeBuffers.reset(0);
    handover.filled.reset(0);
    if (handover.failed && message)
        *message = handover.failure;
    return !handover.failed;
}

// The writer adds to this outside the lock, so read it after exportPipelineFinish.
double exportPipelineWriterSeconds(void) { return handover.writerSeconds; }
double exportPipelineWaitSeconds(void) { return handover.waitSeconds; }
double exportPipelineWriterCpuSeconds(void) { return handover.writerCpuSeconds; }
