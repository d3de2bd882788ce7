// The box walker of the MP4/3GP reader on its own: the movie header's time scale, each track's
// header, sample description size, composition offsets and edit list, and the 3GPP asset boxes
// of the user data (titles, descriptions, copyright, year in UTF-8 or UTF-16).
#include <QLoggingCategory>
#include <QString>

#include <cstdint>

#include "fuzz/FuzzFiles.h"
#include "platform/boxexa/Mp4FileData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)quiet;
    const std::string path = fuzz::writeFile("input.mp4", data, size);
    Mp4FileData file;
    if (!readHeaderTimeScales(path.c_str(), file))
        return 0;
    // Nothing read is longer than the file that held it.
    for (const Mp4Asset& a : file.assets)
        if (a.value.size() > size || a.key.empty())
            __builtin_trap();
    for (const auto& [id, track] : file.tracks)
        if (track.compositionOffsets.size() > size)
            __builtin_trap();
    return 0;
}
