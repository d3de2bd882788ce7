#pragma once
#include <QString>
#include <optional>

namespace sys {

// First line of a text file: UTF-8 when valid, else GB18030 (files written by the Windows
// code page). nullopt when the file cannot be read.
std::optional<QString> readFirstLine(const QString& path);

// Decodes bytes as UTF-8 when valid, else as GB18030.
QString decodeText(const QByteArray& bytes);

} // namespace sys
