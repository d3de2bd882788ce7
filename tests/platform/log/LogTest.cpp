// FFmpeg's own messages reach the chosen category, at a level that matches theirs.
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

namespace {

struct Message {
    QtMsgType type;
    QString category;
    QString text;
};

std::vector<Message> captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    captured.push_back({type, QString::fromUtf8(context.category), text});
}

class FfmpegLogRouting : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("zu.*.debug=true\nplayer.*.debug=false"));
        previous = qInstallMessageHandler(capture);
    }
    void TearDown() override {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QtMessageHandler previous = nullptr;
};

TEST_F(FfmpegLogRouting, MessagesGoToTheChosenCategoryAtTheirLevel) {
    zulog::routeFfmpegLog(lcExport());
    // A later default must not take the routing away from the program's choice.
    zulog::routeFfmpegLogByDefault();
    av_log_set_level(AV_LOG_INFO);

    av_log(nullptr, AV_LOG_ERROR, "broken header %d\n", 7);
    av_log(nullptr, AV_LOG_INFO, "stream %s\n", "opened");
    av_log(nullptr, AV_LOG_VERBOSE, "below the level\n");

    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].type, QtWarningMsg);
    EXPECT_EQ(captured[0].category, "zu.export");
    EXPECT_EQ(captured[0].text, "ffmpeg: broken header 7");
    EXPECT_EQ(captured[1].type, QtDebugMsg);
    EXPECT_EQ(captured[1].text, "ffmpeg: stream opened");
}

TEST_F(FfmpegLogRouting, DisabledCategoryStaysQuiet) {
    zulog::routeFfmpegLog(lcMedia());
    av_log(nullptr, AV_LOG_INFO, "nobody listens\n");
    EXPECT_TRUE(captured.empty());
    av_log(nullptr, AV_LOG_ERROR, "but errors are heard\n");
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].category, "player.media");
}

// A context of FFmpeg's kind, so that lines carry the "[name @ address] " prefix.
struct Piecemeal {
    const AVClass* cls;
};
const AVClass kPiecemealClass = [] {
    AVClass c{};
    c.class_name = "piecemeal";
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}();

TEST_F(FfmpegLogRouting, ALineSentInPiecesComesOutWholeWithOnePrefix) {
    zulog::routeFfmpegLog(lcExport());
    av_log_set_level(AV_LOG_INFO);
    Piecemeal ctx{&kPiecemealClass};

    av_log(&ctx, AV_LOG_INFO, "Stream #0:%d", 1);
    av_log(&ctx, AV_LOG_INFO, ": Video: %s", "mpeg4");
    av_log(&ctx, AV_LOG_INFO, ", 320x240\n");
    av_log(&ctx, AV_LOG_INFO, "next line\n");

    ASSERT_EQ(captured.size(), 2u);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(&ctx));   // as FFmpeg prints it
    const QString prefix = QStringLiteral("ffmpeg: [piecemeal @ %1] ").arg(QString::fromLatin1(address));
    EXPECT_EQ(captured[0].text, prefix + "Stream #0:1: Video: mpeg4, 320x240");
    EXPECT_EQ(captured[1].text, prefix + "next line");
}

TEST_F(FfmpegLogRouting, ALineTakesItsMostSevereLevelAndThreadsDoNotCutIntoIt) {
    zulog::routeFfmpegLog(lcExport());
    av_log_set_level(AV_LOG_INFO);

    av_log(nullptr, AV_LOG_INFO, "decoding ");
    std::thread other([] { av_log(nullptr, AV_LOG_INFO, "another thread's line\n"); });
    other.join();
    av_log(nullptr, AV_LOG_ERROR, "failed");
    av_log(nullptr, AV_LOG_INFO, " at frame %d\n", 12);

    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].type, QtDebugMsg);
    EXPECT_EQ(captured[0].text, "ffmpeg: another thread's line");
    EXPECT_EQ(captured[1].type, QtWarningMsg);
    EXPECT_EQ(captured[1].text, "ffmpeg: decoding failed at frame 12");
}

TEST_F(FfmpegLogRouting, AThreadThatEndsMidLineStillLeavesIt) {
    zulog::routeFfmpegLog(lcExport());
    av_log_set_level(AV_LOG_INFO);
    std::thread worker([] { av_log(nullptr, AV_LOG_WARNING, "cut short"); });
    worker.join();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].type, QtWarningMsg);
    EXPECT_EQ(captured[0].text, "ffmpeg: cut short");
}

}  // namespace
