/*
 * Draws lines, rectangles, text and images into a 32-bit buffer held in a shared Surface, under
 * the Surface's mutex, then asks the attached view to repaint the touched area. The view holds the
 * Surface rather than the canvas, so the canvas can be deleted first. Drawing from another thread
 * merges dirty areas and posts one queued repaint. The canvas keeps its colours, font and clip in
 * its own fields and reads them under the same mutex. A video picture kept beside the buffer is
 * composited only by snapshot and burnVideo.
 */
#include "player/ui/CCanvas.h"

#include "player/ui/CBitmap.h"
#include "player/ui/CCanvasView.h"
#include "platform/system/QueuedCall.h"

#include <QFontMetrics>
#include <QMetaObject>
#include <QPainter>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// The face the kit names stands in as DejaVu Sans. It was a raster face whose smallest cell
// is 13 pixels; smaller requests got that size, and so do they here.
constexpr const char* kFace = "DejaVu Sans";
constexpr int kSmallestCell = 13;
constexpr int kWindowFontCell = 16;   // the window's own font when none is chosen
// This is the upper bound on any requested cell or pixel size, and it also caps fontForCell's
// downward search.
constexpr int kLargestCell = 1024;

QFont fontWithPixelSize(int pixels)
{
    QFont f(QString::fromLatin1(kFace));
    // Pixel sizes below 1 become 1.
    f.setPixelSize(std::max(1, pixels));
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// The largest pixel size whose line fits into the wanted cell height.
QFont fontForCell(int cell)
{
    // The search runs downward from the cell, building at most 1024 fonts.
    cell = std::min(cell, kLargestCell);
    for (int px = cell; px > 1; --px) {
        QFont f = fontWithPixelSize(px);
        if (QFontMetrics(f).height() <= cell)
            return f;
    }
    return fontWithPixelSize(1);
}

QRect intersect(const QRect& a, const QRect& b) { return a.intersected(b); }

// area must lie inside img; every caller passes a rectangle already cut to the clip.
void fillRect(QImage& img, const QRect& area, uint32_t pixel)
{
    if (area.isEmpty())
        return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
        std::fill(line + area.left(), line + area.right() + 1, pixel);
    }
}

void putPixel(QImage& img, const QRect& clip, int x, int y, uint32_t pixel)
{
    // Only clip is checked, so clip must lie inside the image.
    if (clip.contains(x, y))
        reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = pixel;
}

// Copies src into dest, nearest-neighbour when the sizes differ; only pixels inside clip.
void blit(QImage& img, const QRect& clip, const CRect& dest, const QImage& src)
{
    if (src.isNull() || dest.width <= 0 || dest.height <= 0)
        return;
    // The source is converted only when it is not already RGB32.
    const QImage s =
        src.format() == QImage::Format_RGB32 ? src : src.convertToFormat(QImage::Format_RGB32);
    const QRect area = intersect(clip, QRect(dest.x, dest.y, dest.width, dest.height));
    if (area.isEmpty())
        return;
    const int64_t sw = s.width(), sh = s.height();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Rows are picked nearest-neighbour: a 100-row image drawn 200 rows high reads source row
        // 37 for destination row offset 75 (75*100/200).
        const int64_t sy = (static_cast<int64_t>(y - dest.y) * sh) / dest.height;
        const auto* from = reinterpret_cast<const uint32_t*>(s.constScanLine(static_cast<int>(sy)));
        auto* to = reinterpret_cast<uint32_t*>(img.scanLine(y));
        // With equal widths each row is a straight copy; only the height scales.
        if (sw == dest.width) {
            std::copy(from + (area.left() - dest.x), from + (area.right() - dest.x) + 1,
                      to + area.left());
            continue;
        }
        for (int x = area.left(); x <= area.right(); ++x) {
            const int64_t sx = (static_cast<int64_t>(x - dest.x) * sw) / dest.width;
            to[x] = from[sx];
        }
    }
}

// Greedy word wrap; a word wider than the line is broken between characters.
QStringList wrapLines(const QString& text, const QFontMetrics& fm, int width)
{
    QStringList lines;
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
        QString line;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // An empty or all-space paragraph still produces an empty line, so blank lines keep their
        // height.
        if (words.isEmpty()) {
            lines << QString();
            continue;
        }
        for (QString word : words) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            // A word too wide on its own is cut into the longest prefixes that fit, each at least
            // one character long, so the loop always advances; the remainder starts the next line.
            while (fm.horizontalAdvance(word) > width && word.size() > 1) {
                int n = 1;
                while (n < word.size() && fm.horizontalAdvance(word.left(n + 1)) <= width)
                    ++n;
                lines << word.left(n);
                word = word.mid(n);
            }
            line = word;
        }
        lines << line;
    }
    return lines;
}

} // namespace

// The top-left overlap of the old contents is kept and the rest is filled with black; growing
// 100x50 to 200x50 copies 100 pixels per row. A zero or negative size gives a null image.
void CCanvas::Surface::resize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (buffer.width() == width && buffer.height() == height)
        return;
    QImage grown;
    if (width > 0 && height > 0) {
        grown = QImage(width, height, QImage::Format_RGB32);
        grown.fill(0xFF000000u);
        const int w = std::min(width, buffer.width());
        const int h = std::min(height, buffer.height());
        for (int y = 0; y < h; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(buffer.constScanLine(y));
            std::copy(from, from + w, reinterpret_cast<uint32_t*>(grown.scanLine(y)));
        }
    }
    buffer = grown;
}

CCanvas::CCanvas(CCanvasView* window) : window_(window), surface_(std::make_shared<Surface>())
{
    // The view receives the Surface, not the canvas, so it can keep painting after the canvas is
    // deleted.
    if (window_)
        window_->attach(surface_);
}

CCanvas::~CCanvas()
{
    // The window keeps showing the last picture; this canvas no longer asks it to repaint.
    std::lock_guard<std::mutex> lock(surface_->mutex);
    surface_->view = nullptr;
    surface_->canvasGone.store(true, std::memory_order_release);
}

void CCanvas::getClientRect(CRect& rect) const
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    rect = CRect{0, 0, surface_->buffer.width(), surface_->buffer.height()};
}

void CCanvas::getClientSize(int& width, int& height) const
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    width = surface_->buffer.width();
    height = surface_->buffer.height();
}

void CCanvas::setClientSize(int width, int height)
{
    std::unique_lock<std::mutex> lock(surface_->mutex);
    // A canvas without a window simply resizes its own buffer.
    if (!window_) {
        surface_->resize(width, height);
        return;
    }
    CCanvasView* view = surface_->view;
    // With no view attached, the size is left as it is.
    if (!view)
        return;
    if (QThread::currentThread() == view->thread()) {
        // Only this thread deletes the window. The resize may lay the window out at once,
        // which draws through this canvas, so the buffer is not held meanwhile.
        lock.unlock();
        view->resizeClient(width, height);
    } else {
        // From another thread the resize runs later on the view's thread, and this call returns at
        // once.
        sys::postQueued(view, [view, width, height] { view->resizeClient(width, height); });
    }
}

void CCanvas::setForeColor(const CColor& color)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    settings_.fore = color;
}

void CCanvas::setBackColor(const CColor& color)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    settings_.back = color;
}

void CCanvas::setFont(int on, int height)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    settings_.fontOn = on;
    settings_.fontHeight = height;
}

void CCanvas::setClipRect(const CRect& rect)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    settings_.clip = rect;
}

const CCanvas::Font& CCanvas::font() const
{
    // The font is cached by the (on, height) pair. Any fontOn above zero counts as on, and height
    // is ignored while off.
    const int on = settings_.fontOn > 0 ? 1 : 0;
    const int height = on ? settings_.fontHeight : 0;
    if (on == fontKeyOn_ && height == fontKeyHeight_)
        return font_;
    if (!on) {
        font_.font = fontForCell(kWindowFontCell);
        font_.cellHeight = QFontMetrics(font_.font).height();
    } else if (height < 0) {
        // A negative height is the character height without the leading.
        font_.font = fontWithPixelSize(height < -kLargestCell ? kLargestCell : -height);
        font_.cellHeight = QFontMetrics(font_.font).height();
    } else {
        // Positive heights are cell heights clamped to 13..1024, so 8 (or 0) gives a 13-pixel cell
        // holding the largest font that fits it.
        const int cell = std::clamp(height, kSmallestCell, kLargestCell);
        font_.font = fontForCell(cell);
        font_.cellHeight = cell;
    }
    font_.ascent = QFontMetrics(font_.font).ascent();
    fontKeyOn_ = on;
    fontKeyHeight_ = height;
    return font_;
}

QRect CCanvas::clipRect() const
{
    const QRect all = surface_->buffer.rect();
    // An x of -1 in the clip means no clip: the whole buffer is used.
    if (settings_.clip.x == -1)
        return all;
    // Otherwise the clip is cut to the buffer, so fillRect and putPixel stay inside the image.
    return all.intersected(
        QRect(settings_.clip.x, settings_.clip.y, settings_.clip.width, settings_.clip.height));
}

// Runs with the surface mutex held. On the view's thread it updates directly; elsewhere it adds to
// the dirty area that the queued call collects.
void CCanvas::requestUpdate(const std::shared_ptr<Surface>& surface, const QRect& area)
{
    CCanvasView* view = surface->view;
    if (!view || area.isEmpty())
        return;
    if (QThread::currentThread() == view->thread()) {
        view->update(area);
        return;
    }
    surface->dirty = surface->dirty.united(area);
    // One queued repaint at a time, however often the other thread draws.
    if (surface->updatePending.exchange(true))
        return;
    // The Surface is held weakly, so a queued call that runs after the Surface is gone does
    // nothing.
    std::weak_ptr<Surface> weak = surface;
    sys::postQueued(
        view,
        [view, weak] {
            QRect area;
            bool video = false;
            auto s = weak.lock();
            if (s) {
                // The dirty area and the video flag are taken and reset together, and
                // updatePending is cleared under the mutex so that a later draw queues a new call.
                std::lock_guard<std::mutex> lock(s->mutex);
                area = s->dirty;
                s->dirty = QRect();
                video = std::exchange(s->videoPresented, false);
                s->updatePending.store(false);
            }
            // This is also the path when the Surface is gone, since area then stays empty.
            if (area.isEmpty())
                return;
            if (!video) {
                view->update(area);
                return;
            }
            // A new picture is painted and flushed now, not at the window's next update round,
            // and the time it took tells the engine how early to present.
            view->repaint(area);
            s->videoDelay.shown();
        });
}

void CCanvas::drawPicture(QImage& dest, const QImage& pic, const QRect& out)
{
    if (pic.isNull() || out.width() <= 0 || out.height() <= 0)
        return;
    // The picture is clipped to the destination in 64 bits so that out.x() + out.width() cannot
    // overflow.
    const int64_t left = std::max<int64_t>(out.x(), 0);
    const int64_t top = std::max<int64_t>(out.y(), 0);
    const int64_t right = std::min<int64_t>(int64_t(out.x()) + out.width(), dest.width());
    const int64_t bottom = std::min<int64_t>(int64_t(out.y()) + out.height(), dest.height());
    if (left >= right || top >= bottom)
        return;
    const bool copy = pic.width() == out.width() && pic.height() == out.height();
    // Source pixels are 3 bytes for BGR888 and 4 otherwise. Bytes 0, 1 and 2 become the low,
    // middle and high colour bytes of an opaque pixel.
    const int bpp = pic.format() == QImage::Format_BGR888 ? 3 : 4;
    const int64_t sw = pic.width(), sh = pic.height();
    for (int64_t y = top; y < bottom; ++y) {
        const int64_t sy = copy ? y - out.y() : (y - out.y()) * sh / out.height();
        const unsigned char* from = pic.constScanLine(static_cast<int>(sy));
        auto* to = reinterpret_cast<uint32_t*>(dest.scanLine(static_cast<int>(y)));
        for (int64_t x = left; x < right; ++x) {
            // Columns are scaled nearest-neighbour: out.x() 10, width 300 and a 150-pixel picture
            // map x 160 to source column 75.
            const int64_t sx = copy ? x - out.x() : (x - out.x()) * sw / out.width();
            const unsigned char* p = from + sx * bpp;
            to[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
        }
    }
}

// The pending video is painted into the buffer for good, then the picture, its rectangle and its
// owner are forgotten.
void CCanvas::Surface::burnVideo()
{
    drawPicture(buffer, video, videoRect);
    video = QImage();
    videoRect = QRect();
    videoOwner = nullptr;
}

void CCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    QImage& img = surface_->buffer;
    const QRect clip = clipRect();
    if (clip.isEmpty())
        return;
    const uint32_t pixel = settings_.fore.rgb32();
    // Bresenham from the first point up to, but not including, the second; ties keep the
    // minor coordinate.
    const int64_t dx = std::llabs(static_cast<int64_t>(x2) - x1);
    const int64_t dy = std::llabs(static_cast<int64_t>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    // The major axis steps once per pixel. Tracing (0,0) to (4,2) sets (0,0), (1,0), (2,1) and
    // (3,1); equal points draw nothing.
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    int64_t d = 2 * minor - major;
    int64_t x = x1, y = y1;
    for (int64_t i = 0; i < major; ++i) {
        if (x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom())
            putPixel(img, clip, static_cast<int>(x), static_cast<int>(y), pixel);
        if (d > 0) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            d -= 2 * major;
        }
        d += 2 * minor;
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
    // The repaint covers the line's bounding box, end point included, cut to the clip.
    requestUpdate(clip.intersected(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                                         QPoint(std::max(x1, x2), std::max(y1, y2)))));
}

void CCanvas::drawRect(const CRect& rect)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    QImage& img = surface_->buffer;
    const QRect clip = clipRect();
    if (clip.isEmpty())
        return;
    int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // Negative sizes flip the rectangle to start at x+w: {10,10,-4,3} covers x 6..9.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    if (w == 0 || h == 0)
        return;
    const QRect r(x, y, w, h);
    // The inside is filled with the back colour first, then the four one-pixel edges are drawn on
    // top in the fore colour.
    fillRect(img, clip.intersected(r), settings_.back.rgb32());
    const uint32_t pen = settings_.fore.rgb32();
    fillRect(img, clip.intersected(QRect(x, y, w, 1)), pen);
    fillRect(img, clip.intersected(QRect(x, y + h - 1, w, 1)), pen);
    fillRect(img, clip.intersected(QRect(x, y, 1, h)), pen);
    fillRect(img, clip.intersected(QRect(x + w - 1, y, 1, h)), pen);
    requestUpdate(clip.intersected(r));
}

void CCanvas::drawText(int x, int y, const char* text, bool rightAlign)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> lock(surface_->mutex);
    QImage& img = surface_->buffer;
    const QRect clip = clipRect();
    if (clip.isEmpty())
        return;
    const Font& f = font();
    const QString s = QString::fromUtf8(text);
    const int width = QFontMetrics(f.font).horizontalAdvance(s);
    // Only the text's advance is measured; right alignment puts its end at x.
    const int left = rightAlign ? x - width : x;
    const QRect cell(left, y, width, f.cellHeight);
    const QRect area = clip.intersected(cell);
    if (area.isEmpty())
        return;
    // The cell is filled with the back colour before drawing, so the text replaces whatever was
    // under it.
    fillRect(img, area, settings_.back.rgb32());
    QPainter p(&img);
    p.setClipRect(area);
    p.setFont(f.font);
    p.setPen(QColor::fromRgb(settings_.fore.rgb32()));
    // The baseline is at y plus the ascent, so y is the top of the cell.
    p.drawText(left, y + f.ascent, s);
    p.end();
    requestUpdate(area);
}

void CCanvas::drawWrappedText(int left, int top, int right, int& bottom, const char* text)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    const Font& f = font();
    const QFontMetrics fm(f.font);
    const int width = right - left;
    const int lh = std::max(1, f.cellHeight);
    QStringList lines;
    // With no text, or a width of zero or less, there are no lines and only bottom is adjusted.
    if (text && *text && width > 0)
        lines = wrapLines(QString::fromUtf8(text), fm, width);

    // What the text needs, cut at the lowest allowed edge.
    const int64_t needed = static_cast<int64_t>(top) + static_cast<int64_t>(lines.size()) * lh;
    // bottom caps the text: top 10 with 5 lines of 16 needs 90, and a bottom of 60 gives used 60,
    // so 3 lines are shown.
    const int used = needed > bottom ? bottom : static_cast<int>(needed);
    if (lines.isEmpty() || used <= top) {
        // Nothing is drawn, and bottom reports top.
        bottom = std::max(top, std::min(used, bottom));
        return;
    }
    // At least one line is shown even when used - top is less than a line height.
    int visible = std::max<int>(1, (used - top) / lh);
    if (visible < lines.size()) {
        // The last line that is shown ends with an ellipsis.
        const QString ellipsis = QStringLiteral("...");
        QString last = lines[visible - 1];
        // Characters are dropped from the end until the line plus "..." fits, then trailing spaces
        // are removed.
        while (!last.isEmpty() && fm.horizontalAdvance(last + ellipsis) > width)
            last.chop(1);
        while (last.endsWith(QLatin1Char(' ')))
            last.chop(1);
        lines[visible - 1] = last + ellipsis;
        lines = lines.mid(0, visible);
    }

    QImage& img = surface_->buffer;
    const QRect box = clipRect().intersected(QRect(left, top, width, used - top));
    if (!box.isEmpty()) {
        QPainter p(&img);
        p.setFont(f.font);
        p.setPen(QColor::fromRgb(settings_.fore.rgb32()));
        for (int i = 0; i < lines.size(); ++i) {
            const int y = top + i * lh;
            // Each line's cell is as wide as its text, so the background is painted only behind
            // the words.
            const QRect cell = box.intersected(QRect(left, y, fm.horizontalAdvance(lines[i]), lh));
            if (cell.isEmpty())
                continue;
            fillRect(img, cell, settings_.back.rgb32());
            p.setClipRect(cell);
            p.drawText(left, y + f.ascent, lines[i]);
        }
        p.end();
        requestUpdate(box);
    }
    // bottom reports the lowest row used, which may lie above the caller's bound.
    bottom = used;
}

void CCanvas::getLineHeight(int& height) const
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    height = font().cellHeight;
}

void CCanvas::drawBitmap(const CRect& rect, const CBitmap* bitmap)
{
    if (!bitmap)
        return;
    drawImage(rect, bitmap->getDC());
}

void CCanvas::drawImage(const CRect& rect, const QImage& image)
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    const QRect clip = clipRect();
    if (clip.isEmpty())
        return;
    // The image is scaled to rect nearest-neighbour inside the clip, and only the clipped
    // rectangle is repainted.
    blit(surface_->buffer, clip, rect, image);
    requestUpdate(clip.intersected(QRect(rect.x, rect.y, rect.width, rect.height)));
}

QImage CCanvas::snapshot() const
{
    std::lock_guard<std::mutex> lock(surface_->mutex);
    QImage shown = surface_->buffer.copy();
    // The copy gets the pending video composited; the live buffer is unchanged.
    drawPicture(shown, surface_->video, surface_->videoRect);
    return shown;
}
