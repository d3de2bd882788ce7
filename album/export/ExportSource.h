#pragma once
#include "platform/system/AppFolder.h"
#include "platform/system/Launcher.h"
#include "platform/system/Prompter.h"

#include <QImage>
#include <QString>

#include <optional>

namespace forms {
class FileChooser;
}
namespace avi {
class CompressorDialog;
}

// All the export takes from the album program: its folder and the outside world, the main
// window's face, the album's names and style, the frame choice and the slideshow that captures.
// The main window implements it; the export knows no more of the album than this. GUI thread.
class ExportSource {
public:
    virtual ~ExportSource() = default;

    // The program's folder, message boxes, started programs; the music and the compressor
    // dialogs, null where there is none.
    virtual const sys::AppFolder& app() const = 0;
    virtual sys::Prompter& prompter() const = 0;
    virtual sys::Launcher& launcher() const = 0;
    virtual forms::FileChooser* fileChooser() const = 0;
    virtual avi::CompressorDialog* compressorDialog() const = 0;

    // The main window's caption (the title of the export's boxes), its icon and its background.
    virtual QString caption() const = 0;
    virtual QImage icon() const = 0;
    virtual QImage background() const = 0;
    // Makes room on screen for the capture.
    virtual void minimize() = 0;

    // The name of album 1..10 (and the two spare places the table has); nothing for others.
    virtual std::optional<QString> albumName(int album) const = 0;
    // The style template in use, by its name.
    virtual QString styleTemplateName() const = 0;

    // The frame the album shows its pictures in, by name, and choosing one.
    virtual QString frameChoice() const = 0;
    virtual void chooseFrame(const QString& name) = 0;

    // Autoplay of the slideshow on or off.
    virtual void setSlideshowRunning(bool on) = 0;
    // Places the slideshow before the first picture of album, so that its next ticks capture
    // that album and it calls the export back once it has left it.
    virtual void captureFrom(int album) = 0;
};
