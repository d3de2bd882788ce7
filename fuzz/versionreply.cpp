// The version check's reply: the headers (a 404 anywhere ends the check) and the published
// version read from the body's leading number, compared with the program's. Input: headers,
// an empty line, body, as the server sends them.
#include <QByteArray>

#include <cmath>
#include <cstdint>

#include "album/AlbumStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = reply.indexOf("\r\n\r\n");
    const QByteArray headers = split < 0 ? reply : reply.left(split);
    const QByteArray body = split < 0 ? QByteArray() : reply.mid(split + 4);
    if (headers.contains("404"))
        return 0;
    const double published = album::leadingNumber(body);
    // A number or an infinity, never NaN: a NaN would compare as "not newer" by accident.
    if (std::isnan(published))
        __builtin_trap();
    // Blanks before the number are skipped; a body that starts with no number is 0.
    const double again = album::leadingNumber("  \r\n" + body);
    if (!(again == published))
        __builtin_trap();
    return 0;
}
