#pragma once

#include "player/ui/CCanvasView.h"

#include <QString>

#include <cstdint>
#include <memory>

class CCanvas;
class CMediaSource;
class CWidget;

// The texts of the movie information window and their drawing. Each text field holds at
// most its size minus one bytes, cut at a character boundary. GUI thread only.
class CMovieInfo {
public:
    static constexpr int kMetadataMax = 1024;

    // Takes the canvas (and deletes it with itself).
    explicit CMovieInfo(CCanvas* canvas);
    ~CMovieInfo();
    CMovieInfo(const CMovieInfo&) = delete;
    CMovieInfo& operator=(const CMovieInfo&) = delete;

    void reset();
    void setName(const char* name);
    void setDuration(int ms);
    void setFileSize(int64_t bytes);
    void setBitrate(int kbits);
    void setVideoType(int type);
    void setAudioType(int type);
    void setVideoSize(int width, int height);
    void setDisplaySize(int width, int height);
    void setFrameRate(float fps);
    void setVideoBitrate(int kbits);
    void setAudioBitrate(int kbits);
    void setChannels(int count);
    void setSampleRate(int hz);
    void setSampleDepth(int bits);
    void setLostVideo(int packets);
    void setRecvVideo(int packets);
    void setLostAudio(int packets);
    void setRecvAudio(int packets);
    // At most min(length, 1024) bytes, ending early at a NUL; ignored for null or length 0.
    void setMetadata(const char* text, uint32_t length);

    // Fills every text from a source (null: all "-"). The caller holds the controller's lock.
    void fill(CMediaSource* source);

    void draw();
    void drawSeparator(int x1, int x2, int y);
    void drawMetadata(int y0, int lh, int labelX, int valueX);

    CCanvas* canvas() const { return canvas_; }
    // The texts as shown; the name is empty when there is none.
    QString name() const { return QString::fromUtf8(name_.c_str()); }
    QString metadata() const { return QString::fromUtf8(metadata_.c_str()); }
    struct Texts {
        char duration[20], fileSize[20], bitrate[20];
        char videoCodec[20], videoSize[30], displaySize[30], frameRate[20], videoBitrate[20];
        char audioCodec[20], channels[20], sampleRate[20], sampleDepth[20], audioBitrate[20];
        char lostVideo[20], recvVideo[20], lostAudio[20], recvAudio[20];
    };
    const Texts& texts() const { return t_; }

private:
    CCanvas* canvas_;
    std::unique_ptr<CWidget> widget_;
    std::string name_;
    bool hasName_ = false;
    std::string metadata_;
    Texts t_{};
};

// The top-level window "Movie Info": fixed size, draws its CMovieInfo on every move and
// exposure. Deleted when closed. GUI thread only.
class MovieInfoWindow : public CCanvasView {
    Q_OBJECT
public:
    MovieInfoWindow();
    ~MovieInfoWindow() override;
    CMovieInfo& info() { return *info_; }
    void redraw() { info_->draw(); }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CMovieInfo> info_;
};
