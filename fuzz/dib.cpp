// A .bmp file from bytes: the DIB reader of the export (file header, info header, colour table
// and pixel bytes checked against the file's real length), as a file and as a packed DIB.
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "album/export/cDIB.h"
#include "fuzz/FuzzFiles.h"
#include "platform/system/Prompter.h"

namespace {

// The reader reports a missing file in a box; here every box is answered at once.
class SilentPrompter : public sys::Prompter {
public:
    int msgBox(const QString&, int, const QString&) override { return Ok; }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// A picture the reader accepted is whole: every pixel byte it promises can be read.
void checkWhole(const cDIB& dib)
{
    const uint8_t* bits = dib.PointerToBits();
    const uint8_t* info = dib.PointerToBitmapInfo();
    if (!bits || !info || dib.SizeImage() <= 0 || dib.SizeBitmapInfo() <= 0)
        __builtin_trap();
    volatile uint8_t sum = bits[0] ^ bits[dib.SizeImage() - 1] ^ info[0] ^ info[dib.SizeBitmapInfo() - 1];
    (void)sum;
    if (dib.Compression() == 0) {
        const int64_t stride = ((int64_t(dib.Width()) * dib.BitCount() + 31) / 32) * 4;
        const int64_t rows = dib.Height() < 0 ? -int64_t(dib.Height()) : dib.Height();
        if (stride * rows != dib.SizeImage())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)quiet;
    static SilentPrompter prompter;
    static const QString path = QString::fromStdString(fuzz::scratchDir() + "/input.bmp");
    fuzz::writeFile("input.bmp", data, size);
    cDIB file(prompter);
    if (file.CreateFromFile(path)) {
        checkWhole(file);
        // What the reader accepted it writes back, and reads again to the same picture.
        static const QString again = QString::fromStdString(fuzz::scratchDir() + "/again.bmp");
        if (file.WriteToFile(again)) {
            cDIB reread(prompter);
            if (!reread.CreateFromFile(again) || reread.SizeImage() != file.SizeImage() ||
                reread.Width() != file.Width() || reread.Height() != file.Height())
                __builtin_trap();
        }
    }
    // The same bytes without the 14-byte file header, as a packed DIB in memory.
    cDIB packed(prompter);
    if (size > 14 && packed.CreateFromPackedDIBPointer(data + 14, size - 14))
        checkWhole(packed);
    return 0;
}
