/*
 * Turns a media source's properties into short texts and draws them in fixed places on a canvas,
 * and provides the window that shows them. fill resets every field to "-" and then calls the
 * setters. Each setter formats its value, or writes "-" for a value it treats as unknown. draw
 * reads the fields back, and drawMetadata picks tagged pieces out of the metadata text.
 * MovieInfoWindow owns one CMovieInfo on a canvas of its own and redraws it when moved or resized.
 */
#include "player/app/CMovieInfo.h"

#include "platform/log/Log.h"
#include "player/app/ResourceModule.h"
#include "player/media/CMediaSource.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CWidget.h"

#include <QFile>
#include <QPainter>

#include <cstring>

namespace {

// Copies text into a fixed field, cut before a UTF-8 sequence that would not fit whole.
template <size_t N>
void put(char (&field)[N], const QByteArray& text)
{
    // When the text is longer than the field, n first points at the byte after the cut. It steps
    // back over UTF-8 continuation bytes (10xxxxxx) until it reaches a lead byte, which is then
    // left out too. For a 20-byte field, a two-byte character starting at byte 18 is dropped
    // whole, leaving 18 bytes.
    size_t n = std::min<size_t>(static_cast<size_t>(text.size()), N - 1);
    if (n < static_cast<size_t>(text.size()))
        while (n > 0 && (static_cast<unsigned char>(text[static_cast<qsizetype>(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, text.constData(), n);
    field[n] = '\0';
}

template <size_t N>
void put(char (&field)[N], const QString& text) { put(field, text.toUtf8()); }

template <size_t N>
void dash(char (&field)[N]) { put(field, QByteArrayLiteral("-")); }

// Numbers with their unit; QString::asprintf formats in the C locale whatever the process's.
QString withUnit(const QString& number, int unitId) { return number + QLatin1Char(' ') + CResString(unitId).text(); }

// Every number is formatted without group separators, whatever the locale.
QString num(long long v) { return QString::number(v); }

} // namespace

// The font is set before the widget is made on the canvas. reset() fills every field, so draw()
// before fill() shows dashes.
CMovieInfo::CMovieInfo(CCanvas* canvas) : canvas_(canvas)
{
    canvas_->setFont(1, 9);
    widget_ = std::make_unique<CWidget>(canvas_);
    reset();
}

CMovieInfo::~CMovieInfo()
{
    // The widget draws on the canvas, so it goes first and the owned canvas is deleted after it.
    widget_.reset();
    delete canvas_;
}

void CMovieInfo::reset()
{
    // These fields are all at least 20 bytes, so the two-byte "-" fits without a bound. The two
    // size fields get it through dash() instead.
    for (char* f : {t_.duration, t_.fileSize, t_.bitrate, t_.videoCodec, t_.frameRate, t_.videoBitrate,
                    t_.audioCodec, t_.channels, t_.sampleRate, t_.sampleDepth, t_.audioBitrate, t_.lostVideo,
                    t_.recvVideo, t_.lostAudio, t_.recvAudio})
        std::strcpy(f, "-");
    dash(t_.videoSize);
    dash(t_.displaySize);
    name_.clear();
    hasName_ = false;
    metadata_.clear();
}

void CMovieInfo::setName(const char* name)
{
    name_.clear();
    hasName_ = name != nullptr;
    if (!name)
        return;
    // Counted in characters, so a long name never ends inside a UTF-8 sequence.
    const QList<uint> chars = QString::fromUtf8(name).toUcs4();
    // Names of 40 or more characters keep only their last 35 characters, behind "...". A
    // 50-character name shows "..." and characters 16 to 50.
    QString shown;
    if (chars.size() >= 40)
        shown = QStringLiteral("...") + QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) +
                                                              chars.size() - 35, 35);
    else
        shown = QString::fromUtf8(name);
    name_ = shown.toUtf8().toStdString();
}

void CMovieInfo::setDuration(int ms)
{
    if (ms == -1)
        return dash(t_.duration);
    // Splits milliseconds into hours, minutes and whole seconds. 3725500 gives h=1, m=2, s=5 and
    // the text "1:02:05". Below one hour but at least a minute, 125500 gives "2:05". Below a
    // minute, seconds keep two decimals: 42500 gives "42.50" followed by a unit text.
    const int h = ms / 3600000;
    const int r = ms - h * 3600000;
    const int m = r / 60000;
    const int s = (r - m * 60000) / 1000;
    if (h > 0 || ms >= 3600000)
        put(t_.duration, QString::asprintf("%d:%.2d:%.2d", h, m, s));
    else if (ms >= 60000)
        put(t_.duration, QString::asprintf("%d:%.2d", m, s));
    else
        put(t_.duration, withUnit(QString::asprintf("%.2f", s + (r - m * 60000 - s * 1000) * 0.001), 129));
}

void CMovieInfo::setFileSize(int64_t bytes)
{
    if (bytes == -1)
        return dash(t_.fileSize);
    // Shown in whole kibibytes, rounded down: 5000 bytes shows 4.
    put(t_.fileSize, withUnit(num(bytes / 1024), 130));
}

void CMovieInfo::setBitrate(int kbits)
{
    if (kbits == -1)
        return dash(t_.bitrate);
    put(t_.bitrate, withUnit(num(kbits), 132));
}

void CMovieInfo::setVideoType(int type)
{
    // Any type other than these two codes shows "-".
    switch (type) {
    case 1: put(t_.videoCodec, QByteArrayLiteral("MPEG-4")); break;
    case 4: put(t_.videoCodec, QByteArrayLiteral("H.263")); break;
    default: dash(t_.videoCodec);
    }
}

void CMovieInfo::setAudioType(int type)
{
    switch (type) {
    case 2: put(t_.audioCodec, QByteArrayLiteral("AAC")); break;
    case 5: put(t_.audioCodec, QByteArrayLiteral("AMR-WB")); break;
    case 6: put(t_.audioCodec, QByteArrayLiteral("AMR-NB")); break;
    default: dash(t_.audioCodec);
    }
}

void CMovieInfo::setVideoSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return dash(t_.videoSize);
    put(t_.videoSize, withUnit(QString::asprintf("%dx%d", width, height), 133));
}

void CMovieInfo::setDisplaySize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return dash(t_.displaySize);
    put(t_.displaySize, withUnit(QString::asprintf("%dx%d", width, height), 133));
}

void CMovieInfo::setFrameRate(float fps)
{
    // The negated comparison sends NaN, zero and negative rates to "-".
    if (!(fps > 0))
        return dash(t_.frameRate);
    put(t_.frameRate, withUnit(QString::asprintf("%.2f", static_cast<double>(fps)), 134));
}

void CMovieInfo::setVideoBitrate(int kbits)
{
    if (kbits < 0)
        return dash(t_.videoBitrate);
    put(t_.videoBitrate, withUnit(num(kbits), 132));
}

void CMovieInfo::setAudioBitrate(int kbits)
{
    if (kbits < 0)
        return dash(t_.audioBitrate);
    put(t_.audioBitrate, withUnit(num(kbits), 132));
}

void CMovieInfo::setChannels(int count)
{
    if (count <= 0)
        return dash(t_.channels);
    put(t_.channels, num(count));
}

void CMovieInfo::setSampleRate(int hz)
{
    if (hz <= 0)
        return dash(t_.sampleRate);
    put(t_.sampleRate, withUnit(num(hz), 135));
}

void CMovieInfo::setSampleDepth(int bits)
{
    if (bits <= 0)
        return dash(t_.sampleDepth);
    put(t_.sampleDepth, withUnit(num(bits), 131));
}

// Each of the four packet counters shows "-" when negative and the plain number otherwise.
#define ZU_PACKET_SETTER(Name, field)      \
    void CMovieInfo::Name(int packets)     \
    {                                      \
        if (packets < 0)                   \
            return dash(t_.field);         \
        put(t_.field, num(packets));       \
    }
ZU_PACKET_SETTER(setLostVideo, lostVideo)
ZU_PACKET_SETTER(setRecvVideo, recvVideo)
ZU_PACKET_SETTER(setLostAudio, lostAudio)
ZU_PACKET_SETTER(setRecvAudio, recvAudio)
#undef ZU_PACKET_SETTER

void CMovieInfo::setMetadata(const char* text, uint32_t length)
{
    if (!text || length == 0)
        return;
    // strnlen stops at a NUL within the limit. Only a cut forced by the limit (n reaches limit
    // while length is larger) can split a character. In that case text[n] is the first byte left
    // out: while it is a continuation byte, n steps back so the whole character is dropped.
    const size_t limit = std::min<size_t>(length, kMetadataMax);
    size_t n = ::strnlen(text, limit);
    // Never half a character at the cut.
    if (n == limit && n < length)
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    metadata_.assign(text, n);
}

void CMovieInfo::fill(CMediaSource* source)
{
    // Every field starts from "-", so a field a branch below never sets, such as the rates of a
    // stream, stays "-".
    reset();
    if (!source)
        return;
    setName(source->name);
    // A streaming or network source shows no duration, file size, codec name or metadata, but it
    // does show its packet counters. d stays -1 for it, so no frame rate or bitrate is computed.
    const bool stream = source->isStreaming != 0 || source->isNetwork != 0;
    int d = -1;
    int64_t fileSize = -1;
    if (!stream) {
        d = source->duration;
        setDuration(d);
        setVideoType(source->videoType);
        setMetadata(source->metadata, source->metadataLength);
        // The file size is read from the file system under the source's name. When the file cannot
        // be opened, the size stays -1 and shows "-".
        QFile file(QString::fromUtf8(source->name));
        if (file.open(QIODevice::ReadOnly))
            fileSize = file.size();
        setLostVideo(-1);
        setRecvVideo(-1);
        setLostAudio(-1);
        setRecvAudio(-1);
    } else {
        setDuration(-1);
        // Only the low 32 bits of the counters are shown.
        setLostVideo(static_cast<int32_t>(source->getVideoLostCount()));
        setRecvVideo(static_cast<int32_t>(source->getVideoRecvCount()));
        setLostAudio(static_cast<int32_t>(source->getAudioLostCount()));
        setRecvAudio(static_cast<int32_t>(source->getAudioRecvCount()));
    }
    setFileSize(fileSize);

    int videoKbits = 0, audioKbits = 0;
    // Only a source with audio and no video gets video fields of "-". A source with neither still
    // shows its picture sizes.
    if (!source->hasVideo && source->hasAudio) {
        setVideoSize(0, 0);
        setDisplaySize(0, 0);
        setFrameRate(0);
        setVideoBitrate(-1);
    } else {
        setVideoSize(source->pictureWidth, source->pictureHeight);
        setDisplaySize(source->displayWidth, source->displayHeight);
        if (d > 0) {
            // Frames per second from the frame count over the duration in seconds: 750 frames in
            // 30000 ms gives 25.00.
            setFrameRate(static_cast<float>(source->frameCount) / (static_cast<float>(d) * 0.001f));
            // Bytes times 8 over milliseconds gives kilobits per second: 3750000 bytes in 30000 ms
            // gives 1000.
            videoKbits = static_cast<int>(source->getVideoBytes() * 8 / d);
            setVideoBitrate(videoKbits);
        }
    }
    if (source->hasAudio) {
        setAudioType(source->audioType);
        setChannels(source->decodedChannels);
        setSampleRate(source->decodedRate);
        setSampleDepth(source->decodedBits);
        if (d > 0) {
            audioKbits = static_cast<int>(source->getAudioBytes() * 8 / d);
            setAudioBitrate(audioKbits);
        }
    }
    // The total is the sum of both rates. When neither was computed, it shows "-".
    setBitrate(videoKbits > 0 || audioKbits > 0 ? videoKbits + audioKbits : -1);
}

// A dark line with a light line under it, then the colour is set back to black for the texts that
// follow.
void CMovieInfo::drawSeparator(int x1, int x2, int y)
{
    widget_->setForeColor(CColor(30, 40, 50));
    widget_->drawLine(x1, y, x2, y);
    widget_->setForeColor(CColor(230, 240, 255));
    widget_->drawLine(x1, y + 1, x2, y + 1);
    widget_->setForeColor(CColor(0, 0, 0));
}

// Draws the background, then four sections at fixed coordinates: general, video and audio side by
// side, streaming, and metadata. Within a section, row i is i line heights below its first row.
// The line height is measured after the font is set, so the rows follow the font.
void CMovieInfo::draw()
{
    int w = 0, h = 0;
    canvas_->getClientSize(w, h);
    int lh = 0;
    canvas_->setFont(1, 9);
    canvas_->getLineHeight(lh);
    widget_->setSize(w, h);
    widget_->setForeColor(CColor(153, 164, 187));
    widget_->setBackColor(CColor(170, 190, 210));
    widget_->drawRect(CRect{0, 0, w, h});
    widget_->setForeColor(CColor(0, 0, 0));

    auto label = [&](int x, int y, int id) { widget_->drawText(x, y, CResString(id).getText(), true); };
    auto text = [&](int x, int y, const char* s) { widget_->drawText(x, y, s, false); };
    auto header = [&](int x, int y, int id) { text(x, y, CResString(id).getText()); };

    header(10, 10, 112);
    drawSeparator(5, w - 5, 24);
    // The name row shows "-" when no name was given, rather than an empty name.
    const char* general[4] = {hasName_ ? name_.c_str() : "-", t_.duration, t_.fileSize, t_.bitrate};
    const int generalLabels[4] = {113, 114, 115, 116};
    for (int i = 0; i < 4; ++i) {
        label(100, 32 + i * lh, generalLabels[i]);
        text(110, 32 + i * lh, general[i]);
    }

    header(10, 98, 117);
    text(50, 98, t_.videoCodec);
    drawSeparator(5, 180, 112);
    const char* video[4] = {t_.videoSize, t_.displaySize, t_.frameRate, t_.videoBitrate};
    const int videoLabels[4] = {118, 148, 119, 116};
    for (int i = 0; i < 4; ++i) {
        label(100, 120 + i * lh, videoLabels[i]);
        text(110, 120 + i * lh, video[i]);
    }

    header(195, 98, 120);
    text(235, 98, t_.audioCodec);
    drawSeparator(190, w - 5, 112);
    const char* audio[4] = {t_.channels, t_.sampleRate, t_.sampleDepth, t_.audioBitrate};
    const int audioLabels[4] = {121, 122, 123, 116};
    for (int i = 0; i < 4; ++i) {
        label(300, 120 + i * lh, audioLabels[i]);
        text(310, 120 + i * lh, audio[i]);
    }

    header(10, 188, 124);
    drawSeparator(5, w - 5, 202);
    const char* streaming[4] = {t_.lostVideo, t_.recvVideo, t_.lostAudio, t_.recvAudio};
    const int streamingLabels[4] = {125, 126, 127, 128};
    for (int i = 0; i < 4; ++i) {
        label(140, 210 + i * lh, streamingLabels[i]);
        text(150, 210 + i * lh, streaming[i]);
    }

    header(10, 278, 146);
    drawSeparator(5, w - 5, 292);
    drawMetadata(300, lh, 100, 110);
}

// Looks for four tags in the metadata. A tag counts only at the start of the text or right after a
// ';' (blanks allowed between). Its value begins one character past the tag and runs to the next
// ';'. Each found value takes a row below the previous one, and the description wraps over four
// lines. In "Title: Foo; Description: Bar; xyz", "Title:" at 0 gives start 7 and value "Foo", and
// "Description:" at 12 gives "Bar".
void CMovieInfo::drawMetadata(int y0, int lh, int labelX, int valueX)
{
    if (metadata_.empty())
        return;
    const QString meta = QString::fromUtf8(metadata_.c_str());
    static const char* const tags[4] = {"Title:", "Date:", "(c):", "Description:"};
    static const int labels[4] = {137, 138, 149, 139};
    int y = y0 - lh;
    int tagCount = 0;
    int next = y0;   // the first free line after the tags
    for (int k = 0; k < 4; ++k) {
        const QString tag = QLatin1String(tags[k]);
        // A tag starts the text or a ';'-separated piece: "Date:" inside a title is no date.
        qsizetype at = meta.indexOf(tag);
        // An occurrence inside another value is skipped, and the search goes on from the next
        // position.
        while (at > 0 && !meta.left(at).trimmed().endsWith(QLatin1Char(';')))
            at = meta.indexOf(tag, at + 1);
        if (at < 0)
            continue;
        // One separating character after the tag, then up to the next ';' (leading ones skipped).
        qsizetype start = at + tag.size() + 1;
        // A tag at the very end leaves no room for the separating character and no value.
        if (start > meta.size())
            continue;
        while (start < meta.size() && meta[start] == QLatin1Char(';'))
            ++start;
        const qsizetype end = meta.indexOf(QLatin1Char(';'), start);
        const QString value = meta.mid(start, end < 0 ? -1 : end - start);
        if (value.isEmpty())
            continue;
        y += lh;
        ++tagCount;
        widget_->drawText(labelX, y, CResString(labels[k]).getText(), true);
        const QByteArray utf8 = value.toUtf8();
        if (k < 3) {
            widget_->drawText(valueX, y, utf8.constData(), false);
            next = y + lh;
        } else {
            int bottom = y + 4 * lh;
            widget_->drawWrappedText(valueX, y, 390, bottom, utf8.constData());
            y = bottom;
            next = y;
        }
    }
    // After tagged values, the text after the last ';' and its following blank is drawn on the
    // next free line. For the example above, that is "xyz". One particular tail string is shown as
    // a labelled row instead.
    if (tagCount > 0) {
        const qsizetype semi = meta.lastIndexOf(QLatin1Char(';'));
        if (semi < 0)
            return;
        // The ';' and the blank after it; nothing when the text ends first.
        const QString tail = meta.mid(std::min<qsizetype>(semi + 2, meta.size()));
        if (tail == QLatin1String("vistrel encoded")) {
            widget_->drawText(labelX, next, CResString(140).getText(), true);
            widget_->drawText(valueX, next, "vistrel", false);
        } else if (!tail.isEmpty()) {
            widget_->drawText(5, next, tail.toUtf8().constData(), false);
        }
        return;
    }
    if (meta == QLatin1String("vistrel encoded")) {
        widget_->drawText(labelX, y0, CResString(140).getText(), true);
        widget_->drawText(valueX, y0, "vistrel", false);
        return;
    }
    // Without any tag, the whole text wraps over up to eight lines from y0.
    int bottom = y0 + 8 * lh;
    widget_->drawWrappedText(5, y0, 390, bottom, metadata_.c_str());
}

// ---- the window ---------------------------------------------------------------------------

MovieInfoWindow::MovieInfoWindow()
    : CCanvasView(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("QuentaInfo"));
    // Closing the window deletes it, and with it its CMovieInfo and canvas.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(CResString(res::IDS_MOVIE_INFO).text());
    setFixedSize(400, 460);
    // Keeps the window's horizontal position and puts its top at the top of the screen.
    move(x(), 0);
    info_ = std::make_unique<CMovieInfo>(new CCanvas(this));
}

MovieInfoWindow::~MovieInfoWindow() = default;

void MovieInfoWindow::moveEvent(QMoveEvent* event)
{
    CCanvasView::moveEvent(event);
    if (info_)
        info_->draw();
}

void MovieInfoWindow::resizeEvent(QResizeEvent* event)
{
    CCanvasView::resizeEvent(event);
    if (info_)
        info_->draw();
}

void MovieInfoWindow::paintEvent(QPaintEvent* event)
{
    CCanvasView::paintEvent(event);
    // A language may carry a text to show over the window.
    if (!resourceModule().hasString(106))
        return;
    QPainter p(this);
    p.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, CResString(106).text());
}
