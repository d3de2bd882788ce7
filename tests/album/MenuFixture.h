#pragma once
#include "AlbumFixture.h"

#include "album/Form4.h"
#include "album/export/Form5.h"
#include "platform/forms/Picture.h"

// The main window started on an application folder with pictures in album 1 (and more where a
// test asks), its menus ready to be driven.
class MenuFixture : public AlbumFixture {
protected:
    void SetUp() override {
        AlbumFixture::SetUp();
        writePicture("JPG/1/a.png", 400, 300, qRgb(200, 40, 40));
        QDir().mkpath(path("avi"));
    }

    // Picks an entry of a list as a user's click does.
    void choose(int list, const QString& entry) {
        forms::ListBox& l = form->fff[list];
        const int i = items(l).indexOf(entry);
        ASSERT_GE(i, 0) << entry.toStdString() << " is not in list " << list;
        l.setVisible(true);
        l.setListIndex(i);
    }

    QStringList messages() const {
        QStringList out;
        for (const auto& s : prompter.shown)
            out << s.text;
        return out;
    }

    QString settingsKey() const { return QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu"); }

    // An 800 x 600 standard picture of one colour with a marker pixel at (5, 5).
    void writeStandard(const QString& name, QRgb colour, QRgb marker) {
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(colour);
        img.setPixel(5, 5, marker);
        QDir().mkpath(path("jpg-s"));
        ASSERT_TRUE(forms::SavePicture(img, path("jpg-s/" + name)));
    }
};
