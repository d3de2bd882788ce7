#pragma once
#include "tests/album/AlbumFixture.h"
#include "album/export/Form5.h"

#include <QDirIterator>
#include <gtest/gtest.h>

inline const QString kDrawingCaption = QStringLiteral("正在绘制效果，请勿进行其他操作 ");
inline const QString kCompressingCaption = QStringLiteral("正在压缩视频，请勿进行其他操作 ");
inline const QString kStartCaption = QStringLiteral("开始制作视频");
inline const QString kQuestion = QStringLiteral("效果采集完成，是否开始压缩和制作视频？");
inline const QString kProgramNeedsMp4 = QStringLiteral("输出标准exe文件需要同时输出MP4视频，请勾选MP4视频");

// Picker presses, in twips relative to the picker.
struct PickerPress { int x, y; };
inline constexpr PickerPress kPickNone{500, 500}, kPickCurrent{2000, 500}, kPickText{3500, 500},
    kPickTemplate{1000, 2500}, kPickWide{3000, 2500};

// A short tone as a WAV file, as a user's music is: the export decodes it before it starts.
inline QString writeTone(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const int rate = 8000, samples = rate / 2;
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(8000 * ((i / 10) % 2 ? 1 : -1));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    auto le16 = [](quint16 v) {
        const char b[2] = {char(v), char(v >> 8)};
        return QByteArray(b, 2);
    };
    const QByteArray wav = "RIFF" + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(pcm.size()) + pcm;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size())
        ADD_FAILURE() << "cannot write " << file.toStdString();
    return file;
}

// The outside programs and delivered files the export needs, from the built application.
inline void installExportTools(const QString& root) {
    QDir().mkpath(root + "/mid");
    QDir().mkpath(root + "/KelvoVU4-3ZErir");
    for (const char* tool : {"vencode", "arcpk"})
        QFile::link(QString(ZU_APP_DIR) + "/" + tool, root + "/" + tool);
    QFile::copy(QString(ZU_APP_DIR) + "/KelvoVU4-3ZErir/VU4-3ZErir.sfx", root + "/KelvoVU4-3ZErir/VU4-3ZErir.sfx");
    QFile::copy(QString(ZU_APP_DIR) + "/mid/完成.txt", root + "/mid/完成.txt");
}

// A started main window with its slideshow off and the export window loaded.
class ExportFixture : public AlbumFixture {
protected:
    QString music(const QString& name = "a.wav") { return writeTone(tmp.path() + "/tones/" + name); }
    void installTools() { installExportTools(root); }
    Form1& main() {
        installTools();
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
        w.m.setText(music());
        w.Image1_MouseDown(1, 0, mode.x, mode.y);
        return w;
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
