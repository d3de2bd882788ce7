// FFmpeg's own messages reach the chosen category, at a level that matches theirs.
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

extern "C" {
#include <libavutil/log.h>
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

}  // namespace
