#pragma once
#include "AlbumFixture.h"
#include "album/export/Form5.h"

#include <QDirIterator>

inline const QString kDrawingCaption = QStringLiteral("正在绘制效果，请勿进行其他操作 ");
inline const QString kCompressingCaption = QStringLiteral("正在压缩视频，请勿进行其他操作 ");
inline const QString kStartCaption = QStringLiteral("开始制作视频");
inline const QString kQuestion = QStringLiteral("效果采集完成，是否开始压缩和制作视频？");

// Picker presses, in twips relative to the picker.
struct PickerPress { int x, y; };
inline constexpr PickerPress kPickNone{500, 500}, kPickCurrent{2000, 500}, kPickText{3500, 500},
    kPickTemplate{1000, 2500}, kPickWide{3000, 2500};

// A started main window with its slideshow off and the export window loaded.
class ExportFixture : public AlbumFixture {
protected:
    Form1& main() {
        // Installed with the program: the text frame that the export picks in the frame list.
        writeFile("相框/文字相框.gif", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                                 "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00"
                                                 "\x01\x00\x00\x02\x02" "D\x01\x00;", 43));
        Form1& f = start();
        f.Check1.setValue(0);
        prompter.shown.clear();   // an empty library asks for pictures at start
        return f;
    }
    // Standard pictures of an album as the slideshow leaves them in jpg-s/.
    void standardPictures(int album, int count, QRgb color = qRgb(30, 60, 90)) {
        for (int p = 1; p <= count; ++p)
            writePicture(QString("jpg-s/%1-%2.bmp").arg(album).arg(p, 2, 10, QChar('0')), 8, 8, color);
    }
    // The export window with an album chosen, a music file and the given frame mode.
    Form5& ready(Form1& f, int album = 1, PickerPress mode = kPickNone) {
        Form5& w = f.form5();
        w.Cb0.setText(QString("专辑%1").arg(album));
        w.Cb0_Click();
        w.m.setText("/music/a.mp3");
        w.Image1_MouseDown(1, 0, mode.x, mode.y);
        return w;
    }
    QStringList tempFiles() { return QDir(path("temp")).entryList(QDir::Files, QDir::Name); }
    QStringList frameFiles() { return QDir(path("jpg-s/av")).entryList({"*.bmp"}, QDir::Files, QDir::Name); }
    QStringList shownTexts() const {
        QStringList out;
        for (const auto& s : prompter.shown)
            out << s.text;
        return out;
    }
    int countShown(const QString& text) const { return shownTexts().count(text); }
};
