#pragma once

#include <QString>

#include <array>
#include <functional>

class QDialog;
class QWidget;
namespace forms { class FileChooser; }
namespace sys { class Prompter; }

// The three settings dialogs. Each object lives for the whole run, so a dialog opens with the
// values of its last use. The dialogs are built in code with the current resource module's
// texts; every control carries its id as object name. GUI thread only.
using DialogRunner = std::function<int(QDialog&)>;

// "Save RTP streams as" (177).
class CSaveStreamDlg {
public:
    enum Row { VideoES, AudioES, Yuv, Pcm, Mp4, kRows };
    enum Flag { SaveVideoES, SaveAudioES, SaveYuv, SavePcm, SaveMp4, FrameFile, kFlags };
    static constexpr int kPathMax = 1023;

    std::array<QString, kRows> paths;
    std::array<bool, kFlags> flags{};

    // True when the dialog ended with OK; Cancel and closing leave the object as it was.
    bool doModal(QWidget* owner, forms::FileChooser& files, const DialogRunner& run);
};

// "Network Options" (176).
class CNetOptionsDlg {
public:
    int bufferSeconds = 0, timeoutSeconds = 0, udpPort = 0;

    // OK checks the fields in order and shows the first failing one's message; the dialog
    // stays open until all are valid or the user cancels.
    bool doModal(QWidget* owner, sys::Prompter& prompter, const DialogRunner& run);
    // A field's number: digits only, within 32 bits; false otherwise.
    static bool readNumber(const QString& text, unsigned& value);
};

// "YUV Settings" (172).
class CYuvSettingsDlg {
public:
    int resolution = 1;   // 0 .. 6
    int rateChoice = 0;   // 0 .. 3
    int colorSpace = 0;   // 0 planar 4:2:0, 1 packed 4:2:2
    int userWidth = 352, userHeight = 288;
    double userRate = 25.0;

    bool doModal(QWidget* owner, const DialogRunner& run);
    // 1, or 0 for a choice outside the tables; a user rate <= 0 gives 1.0.
    int getFormat(int& width, int& height, double& rate, int& layout) const;
    // The rate field as the dialog reads it: at most 9 characters, C locale, atof rules; false
    // for an empty field, 0, "nan", "inf" or a value beyond the integer range.
    static bool readRate(const QString& text, double& rate);
};
