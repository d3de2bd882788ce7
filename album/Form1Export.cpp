// The main window's side of the export: the export window it owns, the frames its transitions
// capture, and what the export takes from the album (ExportSource).
#include "Form1.h"

#include "album/compose/Composer.h"
#include "album/export/Form5.h"

Form5& Form1::form5() {
    // A window whose export command is running stays, even when that command has unloaded it.
    if (!form5_ || (!form5_->Loaded() && !form5_->CommandRunning())) {
        form5_ = std::make_unique<Form5>(static_cast<ExportSource&>(*this));
        form5_->Load();
    }
    return *form5_;
}

// Capturing: the export draws its frames through the slideshow.
bool Form1::exporting() { return form5().isDrawingFrames(); }

void Form1::SaveFramePicture() {
    FrameCounter = FrameCounter + 1;
    // The frame is composed in the scratch box p20 from the screen, and written by the export.
    p20.setPicture(P1.Image());
    p20.setScaleMode(forms::PictureBox::ScaleTwips);
    p20.setAutoRedraw(true);
    Form5& export_ = form5();
    const compose::FrameDesign design{I2.Picture(), I1.Picture(), export_.FrameText(),
                                      forms::makeFont(QStringLiteral("Arial"), 18, true)};
    p20.Image() = compose::framePicture(std::move(p20.Image()), design);
    export_.SaveFrame(p20.Image(), CurrentAlbum, CurrentPicture, FrameCounter);
}

QImage Form1::icon() const { return window()->windowIcon().pixmap(64).toImage(); }

void Form1::minimize() { setWindowState(forms::Form::Minimized); }

std::optional<QString> Form1::albumName(int album) const {
    if (album >= 1 && album < static_cast<int>(AlbumNames.size()))
        return AlbumNames[album];
    return std::nullopt;
}

void Form1::captureFrom(int album) {
    CurrentAlbum = album;
    CurrentPicture = 0;
    AdvanceLeftAlbum = false;
}
