#pragma once
#include "ExportFixture.h"
#include "platform/forms/Picture.h"

#include <QProcess>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

// The export window ready to make the video, and what the written video holds.
class WriterFixture : public ExportFixture {
protected:
    // A 24-bit BMP of a pattern that tells pictures (and their rows) apart.
    void bmp(const QString& rel, int w, int h, int seed) {
        QImage img(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb((x + seed * 50) & 255, (y + seed * 20) & 255, (seed * 37 + x / 8 + y / 8) & 255));
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        ASSERT_TRUE(forms::SavePicture(img, path(rel)));
    }
    void solid(const QString& rel, int w, int h, QRgb c) {
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(c);
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        ASSERT_TRUE(forms::SavePicture(img, path(rel)));
    }
    static QImage load(const QString& file) { return QImage(file).convertToFormat(QImage::Format_RGB888); }

    // Top-down BGR rows, as a full-frame AVI stores a picture.
    static QByteArray bgr(const QImage& img) {
        QByteArray out;
        out.reserve(img.width() * img.height() * 3);
        for (int y = 0; y < img.height(); ++y) {
            const uchar* row = img.constScanLine(y);
            for (int x = 0; x < img.width(); ++x)
                out.append(char(row[3 * x + 2])).append(char(row[3 * x + 1])).append(char(row[3 * x]));
        }
        return out;
    }

    // Calls `each` with every packet of the video, in order; returns the count.
    static int forEachFrame(const QString& file, const std::function<void(int, const QByteArray&)>& each) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
            return -1;
        AVPacket* pkt = av_packet_alloc();
        int n = 0;
        while (av_read_frame(fmt, pkt) >= 0) {
            each(n++, QByteArray::fromRawData(reinterpret_cast<const char*>(pkt->data), pkt->size));
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        avformat_close_input(&fmt);
        return n;
    }

    static QString probe(const QString& file, const QString& entries) {
        QProcess p;
        p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries", entries,
                            "-of", "csv=p=0", file});
        p.waitForFinished(300000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Album 1 chosen in the given mode, the slideshow off.
    Form5& window(PickerPress mode = kPickNone) {
        Form1& f = main();
        return ready(f, 1, mode);
    }
    bool batchStarted() const {
        for (const auto& s : launcher.started)
            if (s.argv.value(0) == "/bin/sh")
                return true;
        return false;
    }
};
