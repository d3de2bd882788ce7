#pragma once
// What the export checks before it starts, and the texts of its failures.
//
// The export refuses before the capture what would only fail at its end: a size the encoders
// cannot take, a music file that is gone or does not decode, a missing tool, a disk too full
// for the AVI file and the outputs. Failures of the outside tools are reported in Chinese; the
// C library's English texts of system errors, which the tools and libraries print, are given
// in Chinese as well.
#include "platform/avifile/AviFile.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace exportcheck {

// The Chinese text of a system error number (errno); a generic text for numbers not listed.
QString systemErrorText(int errnum);
// The Chinese text of the first system error whose English text (as the C library words it)
// stands in `line`; empty when none does.
QString systemErrorIn(const QString& line);
// `text` with every English system-error text replaced by its Chinese text.
QString withChineseSystemErrors(QString text);

// Empty when the file can be the music of an MP4, else the refusal (Chinese): the file is
// missing, unreadable, or holds no sound that decodes.
QString musicProblem(const QString& file);

// The compressor choice the estimate assumes before the capture, when none is chosen yet: the
// most compact one the dialog offers at its starting quality. The check after the dialog uses
// the real choice.
avi::AVICOMPRESSOPTIONS smallestCompressor();

// Bytes of an AVI file of `frames` pictures of w x h at `rate` frames a second.
int64_t aviBytes(int width, int height, int64_t frames, int rate, const avi::AVICOMPRESSOPTIONS& options);

// Bytes of the chosen outputs of a movie of `seconds`: the MP4 at the batch's rates, the 3GP,
// and the self-running program (the module and the MP4).
int64_t outputBytes(double seconds, bool mp4, bool threeGp, bool program, int64_t moduleBytes);

// Empty when `folder`'s disk has `bytes` free, else the refusal (Chinese).
QString roomProblem(const QString& folder, int64_t bytes);

} // namespace exportcheck
