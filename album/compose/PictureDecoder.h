#pragma once
#include <QImage>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace album {

// Photos above this many pixels are read away from the GUI thread: even read small, such a
// photo takes longer than the window may stand still (a 6000 x 4000 JPEG about 100 ms at a
// quarter of its size on a quiet machine).
constexpr qint64 LargePicturePixels = 4'000'000;

// Reads pictures on a thread of its own, so that a large photo never holds up the window, and
// hands each picture back on the thread that made the decoder (the GUI thread), in order. The
// thread starts with the first job: a window that never reads a large photo has none.
//
// Threads: decode(), cancelAll() and the destructor run on the owning thread only; jobs run on
// the worker thread and must touch nothing but their own captures (a file path, a size rule).
// mutex_ guards queue_, results_ and stop_: a picture and its done travel to the worker and
// back only through them, under that lock, never inside Qt's event, so each hand-over is a
// lock the thread sanitizer sees. The worker posts one queued call per result; it runs on the
// owning thread, takes that one result and is dropped with this object. A result whose job was
// cancelled (its generation is older than generation_, which only the owning thread touches)
// is dropped there. The destructor stops the worker and joins it before anything else goes. A
// job that ran is freed on the worker, every other job and every done on the owning thread.
class PictureDecoder : public QObject {
public:
    using Job = std::function<QImage()>;
    using Done = std::function<void(const QImage&)>;

    PictureDecoder();
    ~PictureDecoder() override;

    // Runs job on the worker; done gets its picture (null when unreadable) on this thread.
    void decode(Job job, Done done);
    // Forgets every job not yet handed back: their done is never called.
    void cancelAll();
    // Jobs given and not yet handed back or cancelled.
    int pending() const { return pending_; }

private:
    struct Task {
        Job job;
        Done done;
        uint64_t generation;
    };
    struct Result {
        Done done;
        QImage picture;
        uint64_t generation;
    };
    void run();
    void deliverOne();   // owning thread: the oldest result, if its job still counts

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::deque<Result> results_;
    bool stop_ = false;
    uint64_t generation_ = 0;   // owning thread only
    int pending_ = 0;           // owning thread only
    std::thread worker_;        // started and joined by the owning thread
};

// Runs job (a picture read) on a thread of its own while the calling thread's event loop goes
// on, as it does under a message box, and returns its picture: for a caller that needs the
// picture before it goes on but must not hold the window still meanwhile. Timers and input run
// during the call, so the caller guards against being entered again as it does for its boxes.
// Off the GUI thread, or without an application, it simply runs job.
QImage decodeAnswering(const std::function<QImage()>& job);

} // namespace album
