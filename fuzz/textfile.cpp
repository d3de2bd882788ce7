// t.txt, the name file of an album, written by hand or by a Windows program: its first line,
// UTF-8 when valid, else GB18030.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "fuzz/FuzzFiles.h"
#include "platform/system/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeFile("t.txt", data, size);
    const std::optional<QString> line = sys::readFirstLine(QString::fromStdString(path));
    if (!line)
        __builtin_trap();   // the file is there: it must be read
    // The first line never carries a line break of the file.
    if (line->contains(QLatin1Char('\n')))
        __builtin_trap();
    const QString all = sys::decodeText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    (void)all.size();
    return 0;
}
