#include "TextFile.h"

#include <QFile>
#include <QStringDecoder>

namespace sys {

QString decodeText(const QByteArray& bytes) {
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid())
        return gb.decode(b);
    return QString::fromLatin1(b);
}

std::optional<QString> readFirstLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 64 KiB are looked at; a small file gets a buffer of its own size, not one
    // of 64 KiB (sizes stay 0 for pipes and other sequential files).
    constexpr qint64 kMaxRead = 64 * 1024;
    const qint64 size = f.size();
    const QByteArray bytes = f.read(size > 0 && size < kMaxRead ? size : kMaxRead);
    qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return decodeText(line);
}

} // namespace sys
