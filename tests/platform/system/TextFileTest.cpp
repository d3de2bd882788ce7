/*
 * Checks sys::readFirstLine, which returns a file's first line decoded from UTF-8 or GB18030
 * bytes. The result has no byte-order mark and no line ending, and only the first 64 KiB are read.
 * An empty file gives an empty string and a missing file gives no value.
 */
#include "platform/system/TextFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(TextFileTest, FirstLineInUtf8OrGb18030) {
    QTemporaryDir tmp;
    struct Case { const char* name; QByteArray bytes; std::optional<QString> expected; };
    QStringEncoder gb("GB18030");
    // The GB18030 text ends its first line with CRLF, and the expected result keeps neither
    // character.
    const QByteArray gbBytes = gb.encode(QStringLiteral("海南之旅\r\n第二行"));
    const Case cases[] = {
        {"utf8", QStringLiteral("海南\n第二行").toUtf8(), QStringLiteral("海南")},
        {"utf8-bom-crlf", QByteArray("\xEF\xBB\xBF") + QStringLiteral("三亚\r\n").toUtf8(), QStringLiteral("三亚")},
        {"gb18030", gbBytes, QStringLiteral("海南之旅")},
        {"empty", QByteArray(), QString()},
        {"no-line-break", QStringLiteral("三亚").toUtf8(), QStringLiteral("三亚")},
        // Only the first 64 KiB count: a longer first line is cut there, a short one is whole.
        {"long-first-line", QByteArray(70000, 'a') + "\nb", QString(65536, QLatin1Char('a'))},
        {"long-file", QByteArray("first\n") + QByteArray(70000, 'b'), QStringLiteral("first")},
    };
    // Each case is written to its own file named after the case, so a failure message points at
    // the case.
    for (const Case& c : cases) {
        const QString path = tmp.path() + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(sys::readFirstLine(path), c.expected) << c.name;
    }
    EXPECT_FALSE(sys::readFirstLine(tmp.path() + "/missing").has_value());
}

} // namespace
