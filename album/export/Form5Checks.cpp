// What making the video will need, checked before the capture starts: sizes the encoders take, a music
// file that decodes, the tools of the batch, and room on the disk.
#include "Form5.h"

#include "ExportChecks.h"
#include "FramePictures.h"
#include "platform/log/Log.h"
#include "tools/vencode/Vencode.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {

// Frames per list item; every size estimate below takes 66 × item count as the video length, so 10
// items give 660 frames, 26.4 seconds at 25 fps.
constexpr int kFramesPerItem = 66;
constexpr int kStepsPerTransition = 26;   // the most frame pictures one slideshow step leaves

// True when both folders lie on one file system, so that their needs add up.
bool sameDisk(const QString& a, const QString& b) {
    // If either stat call fails, the folders count as one disk, so PhaseTwoProblem then checks the
    // summed need against temp/ alone.
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0 ||
           sa.st_dev == sb.st_dev;
}

// Size of an uncompressed 24-bit BMP: a 54-byte header plus rows padded to 4 bytes, so 800 x 600
// gives 2400 × 600 + 54 = 1,440,054 bytes.
int64_t bmpBytes(int width, int height) { return 54 + int64_t((width * 3 + 3) / 4 * 4) * height; }

// Every size in vencode::kH263Sizes as width*height, joined for the 3GP error message.
QString h263List() {
    QStringList sizes;
    for (const vencode::Size& s : vencode::kH263Sizes)
        sizes << QStringLiteral("%1*%2").arg(s.width).arg(s.height);
    return sizes.join(QStringLiteral("、"));
}

} // namespace

// Returns the first problem found as a message for the user, or an empty string when the export
// can go on. The order is sizes, music, programs and files, then disk room; beforeCapture adds
// room for the pictures the capture leaves.
QString Form5::PhaseTwoProblem(bool beforeCapture) const {
    const sys::AppFolder& app = source_.app();
    const bool mp4 = C1.Value() == 1, threeGp = C2.Value() == 1, program = C3.Value() == 1;

    // Sizes: typed texts too, each as the batch will pass it.
    if (mp4) {
        // A text that does not parse, or a size the MPEG-4 check refuses, stops the export; the
        // message names the accepted side range.
        const auto size = vencode::parseSize(Cb1.Text().toStdString());
        if (!size || !vencode::mpeg4Takes(*size))
            return QStringLiteral("MP4视频的分辨率“%1”无法使用：宽和高应在%2到%3之间，写成 宽*高，如 800*600。")
                .arg(Cb1.Text())
                .arg(vencode::kMinSide)
                .arg(vencode::kMaxSide);
    }
    if (threeGp) {
        const auto size = vencode::parseSize(Cb2.Text().toStdString());
        if (!size || !vencode::h263Takes(*size))
            return QStringLiteral("3GP视频的分辨率“%1”无法使用：3GP视频只能是 %2。").arg(Cb2.Text(), h263List());
    }

    // The music file is checked only when MP4 output is chosen.
    if (mp4)
        if (const QString music = exportcheck::musicProblem(m.Text()); !music.isEmpty())
            return music;

    // The programs and files of the batch.
    const QString reinstall = QStringLiteral("\n请重新安装本软件。");
    // A tool in the app folder must be a regular executable file; merely existing is not enough.
    auto isProgram = [&](const QString& file) { return QFileInfo(file).isFile() && QFileInfo(file).isExecutable(); };
    if ((mp4 || threeGp) && !isProgram(app.root() + QStringLiteral("/vencode")))
        return QStringLiteral("缺少视频转换程序：") + app.root() + QStringLiteral("/vencode") + reinstall;
    // ffmpeg and ffprobe are needed for every export and are searched on PATH. The self-running
    // program output also needs zip and unzip.
    QStringList needed{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")};
    if (program)
        needed << QStringLiteral("zip") << QStringLiteral("unzip");
    for (const QString& tool : needed)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("缺少程序 %1，无法制作视频。\n请先安装 %1。").arg(tool);
    // The module path is built outside the program branch because its size also enters the room
    // estimate below.
    const QString module = app.path(QStringLiteral("/KelvoVU4-3ZErir/VU4-3ZErir.sfx"));
    if (program) {
        if (!isProgram(app.root() + QStringLiteral("/arcpk")))
            return QStringLiteral("缺少打包程序：") + app.root() + QStringLiteral("/arcpk") + reinstall;
        if (!sys::AppFolder::isFile(module))
            return QStringLiteral("缺少自运行模块：") + module + reinstall;
    }
    // The completion marker is required whatever outputs are chosen.
    const QString marker = app.path(QStringLiteral("/mid/完成.txt"));
    if (!sys::AppFolder::isFile(marker))
        return QStringLiteral("缺少完成标记文件：") + marker + reinstall;

    // Room: the AVI file and the new outputs beside the old ones in temp/, and before the
    // capture the pictures it leaves in jpg-s/.
    const bool wide = frameMode_ == FrameMode::Wide;
    const bool handOver = slideshowCaptures();
    const int items = lstDIBList.ListCount();
    const int64_t frames = int64_t(kFramesPerItem) * items;
    const int rate = FrameRate(txtFPS.Text());
    // The AVI is 1920 x 1080 in wide mode and 800 x 600 otherwise; the outputs are estimated from
    // the duration frames / rate.
    const int width = wide ? framepics::WideWidth : 800, height = wide ? framepics::WideHeight : 600;
    const int64_t moduleBytes = program ? QFileInfo(module).size() : 0;
    int64_t workBytes = exportcheck::aviBytes(width, height, frames, rate, exportcheck::smallestCompressor()) +
                        exportcheck::outputBytes(double(frames) / rate, mp4, threeGp, program, moduleBytes);
    int64_t pictureBytes = 0;
    // Picture room counts only before capture. A slideshow that hands over leaves up to 26 BMPs of
    // 800 x 600 per item, so 10 items need 10 × 26 × 1,440,054 = 374,414,040 bytes. Wide mode
    // leaves one 6,220,854-byte BMP per item and template mode one 800 x 600 BMP per item; other
    // modes leave none.
    if (beforeCapture)
        pictureBytes = handOver ? int64_t(items) * kStepsPerTransition * bmpBytes(800, 600)
                                : wide ? int64_t(items) * bmpBytes(width, height)
                                : frameMode_ == FrameMode::Template ? int64_t(items) * bmpBytes(800, 600) : 0;
    const QString temp = app.path(QStringLiteral("/temp"));
    const QString pictures = app.path(QStringLiteral("/jpg-s"));
    // With no pictures, or with both folders on one disk, one check of the sum decides. Otherwise
    // each disk is checked for its own share, pictures first.
    if (pictureBytes == 0 || sameDisk(temp, pictures))
        return exportcheck::roomProblem(temp, workBytes + pictureBytes);
    if (const QString p = exportcheck::roomProblem(pictures, pictureBytes); !p.isEmpty())
        return p;
    return exportcheck::roomProblem(temp, workBytes);
}

// Uses the same work estimate as PhaseTwoProblem, but with the caller's AVI size and compression
// options instead of the smallest compressor. Only temp/ is checked, and picture room is not
// counted.
QString Form5::RoomForAvi(int width, int height, const avi::AVICOMPRESSOPTIONS& options) const {
    const sys::AppFolder& app = source_.app();
    const int64_t frames = int64_t(kFramesPerItem) * lstDIBList.ListCount();
    const int rate = FrameRate(txtFPS.Text());
    const QString module = app.path(QStringLiteral("/KelvoVU4-3ZErir/VU4-3ZErir.sfx"));
    const int64_t bytes =
        exportcheck::aviBytes(width, height, frames, rate, options) +
        exportcheck::outputBytes(double(frames) / rate, C1.Value() == 1, C2.Value() == 1, C3.Value() == 1,
                                 C3.Value() == 1 ? QFileInfo(module).size() : 0);
    return exportcheck::roomProblem(app.path(QStringLiteral("/temp")), bytes);
}
