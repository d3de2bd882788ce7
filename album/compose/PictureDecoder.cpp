/*
 * Runs picture-reading jobs one at a time on a worker thread that starts with the first job, and
 * hands each picture back through a queued call on the owning thread. Tasks go to the worker
 * through queue_, and pictures come back through results_, both under mutex_. Each task carries
 * the generation current when it was queued, so results of jobs cancelled in between are dropped
 * on delivery. decodeAnswering instead keeps its caller in a nested event loop while one job runs
 * on a short-lived thread.
 */
#include "PictureDecoder.h"

#include "platform/system/QueuedCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace album {

PictureDecoder::PictureDecoder() = default;

PictureDecoder::~PictureDecoder() {
    // Not joinable means decode() was never called, so there is no worker to stop.
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that the worker's wait predicate cannot miss it. The worker then
        // returns without taking further tasks, so jobs still queued never run.
        stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void PictureDecoder::decode(Job job, Done done) {
    if (!worker_.joinable())
        worker_ = std::thread([this] { run(); });
    // Counted on the owning thread before the task is queued; deliverOne takes it back down.
    ++pending_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Task{std::move(job), std::move(done), generation_});
    }
    wake_.notify_one();
}

void PictureDecoder::cancelAll() {
    // Results already queued or still being read keep the old generation, so deliverOne drops
    // them. A task stamped 3, followed by cancelAll raising generation_ to 4, never has its done
    // called.
    ++generation_;
    pending_ = 0;
    // Declared before the lock, so the dropped jobs and dones are destroyed after the lock is
    // released, still on the owning thread.
    std::deque<Task> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
}

void PictureDecoder::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // The job runs outside the lock, so decode() and cancelAll() never wait for a read to
        // finish.
        QImage picture = task.job();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(Result{std::move(task.done), std::move(picture), task.generation});
        }
        // One posted call per result, and each call takes the oldest result, so dones run in the
        // order the jobs were given.
        sys::postQueued(this, [this] { deliverOne(); });
    }
}

void PictureDecoder::deliverOne() {
    Result result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (results_.empty())
            return;
        result = std::move(results_.front());
        results_.pop_front();
    }
    // A cancelled job's result: cancelAll already zeroed pending_, so it is not decremented here.
    if (result.generation != generation_)
        return;
    --pending_;
    // Last: done may start another read or let this decoder go.
    result.done(result.picture);
}

QImage decodeAnswering(const std::function<QImage()>& job) {
    QCoreApplication* app = QCoreApplication::instance();
    // Nested loops are only run on the application's thread; anywhere else, the job simply blocks
    // the caller.
    if (!app || QThread::currentThread() != app->thread())
        return job();
    QImage picture;
    QEventLoop loop;
    // The quit is queued: posted before exec() starts, exec() still takes it.
    std::thread worker([&] {
        picture = job();
        sys::postQueued(&loop, [&loop] { loop.quit(); });
    });
    // Returns once the worker's queued quit arrives, so picture is written before it is read; the
    // join then waits for the thread's last step.
    loop.exec();
    worker.join();
    return picture;
}

} // namespace album
