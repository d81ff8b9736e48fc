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

// Moves frames from the calling thread to one writer thread through a fixed set of equally large
// buffers. A buffer goes round: exportPipelineAcquire takes it from the free ring, the caller
// fills it, exportPipelineSubmit queues it with its frame number, and writerLoop passes it to the
// writer callback and frees it again. While the thread runs, the rings and the closing and failed
// flags change only under one lock. exportPipelineStart must come first and exportPipelineFinish
// last.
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
    void push(T item)
    {
        // Wraps round: with 3 places, head 2 and count 2, the item lands at (2 + 2) % 3 = 1.
        // Nothing checks for a full ring; it holds because no more buffers circulate than there
        // are places.
        items[(head + count) % items.size()] = item;
        count++;
    }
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
    std::vector<std::vector<uint8_t>> slots;
    std::mutex lock;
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
} pipe;

static double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
            std::unique_lock<std::mutex> guard(pipe.lock);
            // Closing alone does not end the loop: frames still queued are taken first, and the
            // thread returns only once the ring is empty.
            pipe.changed.wait(guard, [] { return !pipe.filled.empty() || pipe.closing; });
            if (pipe.filled.empty()) {
                pipe.writerCpuSeconds = threadCpuSeconds();
                return;
            }
            frame = pipe.filled.pop();
        }
        bool ok = true;
        std::string message;
        // After a failure the remaining frames skip the writer, but their buffers still go back to
        // the free ring. Only this thread sets failed while it runs, so it may read it without the
        // lock.
        if (!pipe.failed) {
            auto start = std::chrono::steady_clock::now();
            // Called without the lock, so the caller can go on acquiring and submitting during a
            // slow write.
            ok = pipe.writer(pipe.context, frame.buffer, frame.frameNumber, &message);
            pipe.writerSeconds += secondsSince(start);
        }
        {
            std::lock_guard<std::mutex> guard(pipe.lock);
            if (!ok && !pipe.failed) {
                pipe.failed = true;
                pipe.failure = message;
            }
            pipe.freeBuffers.push(frame.buffer);
        }
        // Both sides wait on the same condition variable, hence notify_all.
        pipe.changed.notify_all();
    }
}

bool exportPipelineStart(size_t frameBytes, int slots, exportFrameWriter_t writer, void *context)
{
    try {
        pipe.slots.assign((size_t)slots, std::vector<uint8_t>(frameBytes));
    } catch (const std::bad_alloc &) {
        pipe.slots.clear();
        return false;
    }
    pipe.freeBuffers.reset(pipe.slots.size());
    pipe.filled.reset(pipe.slots.size());
    // The rings hold bare pointers into the slots, so the slots must not be resized until the
    // thread has ended.
    for (auto &slot : pipe.slots)
        pipe.freeBuffers.push(slot.data());
    pipe.closing = false;
    pipe.failed = false;
    pipe.failure.clear();
    pipe.writer = writer;
    pipe.context = context;
    pipe.writerSeconds = 0;
    pipe.waitSeconds = 0;
    pipe.writerCpuSeconds = 0;
    try {
        pipe.thread = std::thread(writerLoop);
    } catch (const std::system_error &) {
        pipe.slots.clear();
        return false;
    }
    return true;
}

uint8_t *exportPipelineAcquire(void)
{
    auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(pipe.lock);
    // A failure also ends the wait, and then the result is null even if a buffer is free.
    pipe.changed.wait(guard, [] { return !pipe.freeBuffers.empty() || pipe.failed; });
    pipe.waitSeconds += secondsSince(start);
    if (pipe.failed)
        return nullptr;
    return pipe.freeBuffers.pop();
}

void exportPipelineSubmit(uint8_t *buffer, int frameNumber)
{
    {
        std::lock_guard<std::mutex> guard(pipe.lock);
        pipe.filled.push(pendingFrame{buffer, frameNumber});
    }
    pipe.changed.notify_all();
}

bool exportPipelineFinish(std::string *message)
{
    {
        std::lock_guard<std::mutex> guard(pipe.lock);
        pipe.closing = true;
    }
    pipe.changed.notify_all();
    if (pipe.thread.joinable())
        pipe.thread.join();
    // Only after the join, since the writer may be using a buffer until then.
    pipe.slots.clear();
    pipe.freeBuffers.reset(0);
    pipe.filled.reset(0);
    if (pipe.failed && message)
        *message = pipe.failure;
    return !pipe.failed;
}

// The writer thread adds to this without the lock, so the total is settled once
// exportPipelineFinish has joined it; it lasts until the next start.
double exportPipelineWriterSeconds(void) { return pipe.writerSeconds; }
double exportPipelineWaitSeconds(void) { return pipe.waitSeconds; }
double exportPipelineWriterCpuSeconds(void) { return pipe.writerCpuSeconds; }
