#include "Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

Q_LOGGING_CATEGORY(lcAlbum, "zu.album", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExport, "zu.export", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "zu.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlayer, "player.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "player.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "player.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRender, "player.render", QtInfoMsg)

namespace zulog {
namespace {

std::atomic<const QLoggingCategory*> ffmpegCategory{nullptr};

void emitLine(QByteArray text, int level) {
    while (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    const QLoggingCategory* category = ffmpegCategory.load(std::memory_order_acquire);
    if (!category)
        return;
    if (level <= AV_LOG_WARNING) {
        if (category->isWarningEnabled())
            qCWarning(*category).noquote() << "ffmpeg:" << text;
    } else if (category->isDebugEnabled()) {
        qCDebug(*category).noquote() << "ffmpeg:" << text;
    }
}

// FFmpeg sends a line in pieces when a call's text does not end with '\n' (a stream's
// description, for one). As av_log_default_callback does, the prefix goes only in front of a
// line's first piece; the pieces are gathered per thread, so that FFmpeg's worker threads do
// not cut into each other's lines, and the line is logged once, at its most severe piece's level.
struct PendingLine {
    static constexpr qsizetype kMax = 4096;   // a line that never ends is logged in parts this long
    QByteArray text;
    int level = AV_LOG_TRACE;
    int printPrefix = 1;

    void flush() {
        QByteArray done;
        done.swap(text);
        const int doneLevel = level;
        level = AV_LOG_TRACE;
        emitLine(std::move(done), doneLevel);
    }
    // A thread that ends in the middle of a line still leaves what it said.
    ~PendingLine() { flush(); }
};

thread_local PendingLine pending;

// FFmpeg calls this from any thread, also from its own worker threads.
void ffmpegCallback(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > av_log_get_level())
        return;
    const QLoggingCategory* category = ffmpegCategory.load(std::memory_order_acquire);
    if (!category || (!category->isWarningEnabled() && !category->isDebugEnabled()))
        return;
    char piece[1024];
    PendingLine& line = pending;
    av_log_format_line(avcl, level, fmt, vl, piece, sizeof piece, &line.printPrefix);
    line.text.append(piece);
    line.level = std::min(line.level, level);
    if (line.printPrefix || line.text.size() >= PendingLine::kMax)
        line.flush();
}

}  // namespace

void routeFfmpegLog(const QLoggingCategory& category) {
    ffmpegCategory.store(&category, std::memory_order_release);
    av_log_set_callback(ffmpegCallback);
}

void routeFfmpegLogByDefault() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QLoggingCategory* none = nullptr;
        if (ffmpegCategory.compare_exchange_strong(none, &lcMedia(), std::memory_order_acq_rel))
            av_log_set_callback(ffmpegCallback);
    });
}

}  // namespace zulog
