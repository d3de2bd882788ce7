#include "PictureDecoder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace album {

PictureDecoder::PictureDecoder() : worker_([this] { run(); }) {}

PictureDecoder::~PictureDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_one();
    worker_.join();
}

void PictureDecoder::decode(Job job, Done done) {
    ++pending_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Task{std::move(job), std::move(done), generation_});
    }
    wake_.notify_one();
}

void PictureDecoder::cancelAll() {
    ++generation_;
    pending_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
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
        QImage picture = task.job();
        // Back on the owning thread; dropped there if the job was cancelled meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(task.done), generation = task.generation, picture = std::move(picture)] {
                if (generation != generation_)
                    return;
                --pending_;
                done(picture);
            },
            Qt::QueuedConnection);
    }
}

QImage decodeAnswering(const std::function<QImage()>& job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return job();
    QImage picture;
    QEventLoop loop;
    // The quit is queued: posted before exec() starts, exec() still takes it.
    std::thread worker([&] {
        picture = job();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return picture;
}

} // namespace album
