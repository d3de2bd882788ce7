// The AVI writer: \temp\z.avi from the export list, 66 frames per list position (a 21-frame
// cross-fade from the previous item, then the item held), through the AVIFile calls.
#include "Form5.h"

#include "ExportChecks.h"
#include "album/export/cDIB.h"
#include "platform/avifile/AviFile.h"
#include "platform/forms/Picture.h"
#include "platform/log/Log.h"

#include <QLocale>
#include <cmath>

namespace {

constexpr int kFramesPerItem = 66;
constexpr int kFadeFrames = kFramesPerItem / 3 - 1;   // frames below a third fade (1..21), 22..66 hold
const QString kFormatMessage =
    QStringLiteral("用户手动添加图片的分辨率和位数未达要求，要求图片为BMP格式，24位，96DPI，800*600分辨率");

// The leading number of a text as the forms runtime's Val reads it: 0 when there is none.
double leadingNumber(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    const int digitsFrom = i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i].isDigit())
            ++i;
    }
    if (i == digitsFrom || (i == digitsFrom + 1 && t[digitsFrom] == QLatin1Char('.')))
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(t.left(i), &ok);
    return ok ? v : 0;
}

// The handles of one run; released in the order the library wants, whatever happened.
struct AviRun {
    avi::PAVIFILE file = nullptr;
    avi::PAVISTREAM raw = nullptr, compressed = nullptr;
    bool initialised = false;

    // 0, or the first failure of the releases (buffered frames and the index are written here).
    avi::HRESULT release(QString* error) {
        avi::HRESULT hr = avi::AVIERR_OK;
        if (raw)
            hr = avi::AVIStreamRelease(raw);
        if (compressed)
            if (const avi::HRESULT c = avi::AVIStreamRelease(compressed); c && !hr)
                hr = c;
        if (file)
            if (const avi::HRESULT f = avi::AVIFileRelease(file, error); f && !hr)
                hr = f;
        raw = compressed = nullptr;
        file = nullptr;
        if (initialised)
            avi::AVIFileExit();
        initialised = false;
        return hr;
    }
    ~AviRun() { release(nullptr); }
};

} // namespace

int Form5::FrameRate(const QString& speedText) {
    const double k = std::clamp(std::nearbyint(leadingNumber(speedText) + 10), 1.0, 4.0);
    return 3 * int(k);
}

Form5::StepResult Form5::WriteAvi() {
    const sys::AppFolder& app = source_.app();
    const QString title = source_.caption();
    const QString aviPath = app.path(QStringLiteral("/temp/z.avi"));
    const QString blendPath = app.path(QStringLiteral("/jpg-s/temp.bmp"));

    // The cross-fade picture is the writer's alone: it does not stay among the standard pictures.
    struct RemoveBlend {
        QString path;
        ~RemoveBlend() { sys::AppFolder::removeFile(path); }
    } removeBlend{blendPath};
    AviRun run;
    cDIB dib(source_.prompter(), title);
    // A failed call leaves no half-written video behind.
    auto fail = [&](const QString& step, const QString& reason = {}) {
        run.release(nullptr);
        sys::AppFolder::removeFile(aviPath);
        qCDebug(lcExport) << "AVI writing failed:" << step << reason;
        return StepResult::failed(step, reason);
    };
    // The library words system errors in English: the user reads them in Chinese.
    auto fileFailure = [&](const QString& error) {
        return fail(QStringLiteral("z.avi"),
                    error.isEmpty() ? QStringLiteral("写入失败") : exportcheck::withChineseSystemErrors(error));
    };

    avi::AVIFileInit();
    run.initialised = true;
    if (avi::AVIFileOpen(&run.file, aviPath, avi::OF_WRITE | avi::OF_CREATE, nullptr) != avi::AVIERR_OK)
        return fileFailure(avi::AVIFileErrorText(nullptr));

    lstDIBList.setListIndex(0);
    if (!dib.CreateFromFile(lstDIBList.List(0))) {
        source_.prompter().msgBox(QStringLiteral("请选择专辑或添加图片"), int(sys::Prompter::OkOnly) + sys::Prompter::Exclamation, title);
        run.release(nullptr);
        sys::AppFolder::removeFile(aviPath);
        return StepResult::cancelled();
    }
    const int width = dib.Width(), height = std::abs(dib.Height());

    avi::AVISTREAMINFO info;
    info.fccType = avi::mmioStringToFOURCC("vids", 0);
    info.fccHandler = 0;
    info.dwScale = 1;
    info.dwRate = uint32_t(FrameRate(txtFPS.Text()));
    info.dwSuggestedBufferSize = uint32_t(dib.SizeImage());
    info.rcFrame = {0, 0, width, height};
    if (avi::AVIFileCreateStream(run.file, &run.raw, &info) != avi::AVIERR_OK)
        return fail(kFormatMessage);

    avi::AVICOMPRESSOPTIONS options;
    avi::AVICOMPRESSOPTIONS* optionList[1] = {&options};
    avi::CompressorDialog* const compressorDialog = source_.compressorDialog();
    if (!compressorDialog)
        qCDebug(lcExport) << "no compression dialog: taken as cancelled";
    if (!compressorDialog ||
        avi::AVISaveOptions(*compressorDialog, avi::ICMF_CHOOSE_KEYFRAME | avi::ICMF_CHOOSE_DATARATE, 1, &run.raw,
                            optionList) != 1) {
        // The file stays with its stream and no frames; no batch follows.
        avi::AVISaveOptionsFree(1, optionList);
        run.release(nullptr);
        return StepResult::cancelled();
    }
    // The compressor is known now: room for its AVI file and the outputs, or nothing is written.
    if (const QString room = RoomForAvi(width, height, options); !room.isEmpty()) {
        avi::AVISaveOptionsFree(1, optionList);
        return fail(room);
    }
    if (avi::AVIMakeCompressedStream(&run.compressed, run.raw, &options, nullptr) != avi::AVIERR_OK ||
        avi::AVIStreamSetFormat(run.compressed, 0, dib.PointerToBitmapInfo(), dib.SizeBitmapInfo()) != avi::AVIERR_OK)
        return fail(kFormatMessage);
    bool topDown = dib.Height() < 0;

    const bool crossFade = frameMode_ == FrameMode::Unchosen || frameMode_ == FrameMode::NoFrame ||
                           frameMode_ == FrameMode::Wide || frameMode_ == FrameMode::Template;
    const QString album = AlbumText();
    auto framePicture = [&](int i, int n) {
        return app.path(QStringLiteral("/jpg-s/av/%1-%2-%3.bmp").arg(album).arg(i).arg(n));
    };
    // The cross-fade of P2 over P1, saved as the frame file; an unsaved blend fails the export
    // rather than writing an older one again.
    auto blend = [&]() {
        ShowTransparency(P2, P1, BlendAlpha);
        return forms::SavePicture(P1.Image(), blendPath);
    };

    BlendAlpha = 0;
    int32_t position = 0;   // frames go in sequence, without gaps
    const int n = lstDIBList.ListCount();
    for (int i = 1; i <= n && i <= lstDIBList.ListCount(); ++i) {
        lstDIBList.setListIndex(i - 1);
        const QString previous = lstDIBList.Text();
        P1.setPicture(forms::LoadPicture(previous));
        if (i < lstDIBList.ListCount())
            lstDIBList.setListIndex(i);
        const QString next = lstDIBList.Text();
        P2.setPicture(forms::LoadPicture(next));
        QString still;
        for (int j = 1; j <= kFramesPerItem; ++j) {
            if (j <= kFadeFrames) {
                const int raised = int(std::nearbyint(BlendAlpha + 255.0 / 16.5));
                BlendAlpha = int16_t(raised > 255 ? 247 : raised);
                QString frameFile;
                if (crossFade) {
                    if (!blend())
                        return fail(QStringLiteral("无法写入 ") + blendPath);
                    frameFile = blendPath;
                } else {
                    still.clear();
                    for (int k = 26; k >= 19 && still.isEmpty(); --k)
                        if (sys::AppFolder::isFile(framePicture(i, k)))
                            still = framePicture(i, k);
                    frameFile = framePicture(i, j);
                    if (previous.contains(QStringLiteral("piantou"))) {
                        P1.setPicture(forms::LoadPicture(app.path(QStringLiteral("/jpg-s/piantou.bmp"))));
                        P2.setPicture(forms::LoadPicture(framePicture(2, 1)));
                        if (!blend())
                            return fail(QStringLiteral("无法写入 ") + blendPath);
                        frameFile = blendPath;
                    }
                    if (still.isEmpty() || !sys::AppFolder::isFile(frameFile))
                        break;   // this position has no more captured steps
                }
                dib.CreateFromFile(frameFile);   // unreadable: the previous frame again
            } else {
                BlendAlpha = 0;
                dib.CreateFromFile(crossFade ? next : still);
            }
            // Every frame is a picture of the stream's size and depth; anything else is refused
            // before its bytes reach the library.
            if (dib.Width() != width || std::abs(dib.Height()) != height || dib.BitCount() != 24 ||
                dib.Compression() != 0)
                return fail(kFormatMessage);
            if ((dib.Height() < 0) != topDown) {
                if (avi::AVIStreamSetFormat(run.compressed, position, dib.PointerToBitmapInfo(), dib.SizeBitmapInfo()))
                    return fail(kFormatMessage);
                topDown = dib.Height() < 0;
            }
            const avi::HRESULT hr = avi::AVIStreamWrite(run.compressed, position, 1, dib.PointerToBits(), dib.SizeImage(),
                                                        avi::AVIIF_KEYFRAME, nullptr, nullptr);
            if (hr == avi::AVIERR_FILEWRITE) {
                QString error;
                run.release(&error);
                return fileFailure(error);
            }
            if (hr != avi::AVIERR_OK)
                return fail(kFormatMessage);
            ++position;
        }
    }
    QString error;
    if (run.release(&error) != avi::AVIERR_OK)
        return fileFailure(error);
    qCDebug(lcExport) << "z.avi written:" << position << "frames";
    return StepResult::done();
}
