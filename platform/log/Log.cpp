#include "Log.h"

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

// FFmpeg calls this from any thread, also from its own worker threads; a line may arrive in
// pieces, which av_log_format_line puts together with the context's name in front.
void ffmpegCallback(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > av_log_get_level())
        return;
    const QLoggingCategory* category = ffmpegCategory.load(std::memory_order_acquire);
    if (!category)
        return;
    const bool warning = level <= AV_LOG_WARNING;
    if (warning ? !category->isWarningEnabled() : !category->isDebugEnabled())
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    if (warning)
        qCWarning(*category).noquote() << "ffmpeg:" << text;
    else
        qCDebug(*category).noquote() << "ffmpeg:" << text;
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
