// Photos read at the size they are drawn: the composer's layout from a reduced decode, the
// slideshow answering events while a large photo is read, the enlarged view reading it whole
// again, and the fade drawing into the shown image without clearing it.
#include "AlbumFixture.h"

#include "album/Form2.h"
#include "album/compose/PictureDecoder.h"
#include "album/export/FramePictures.h"
#include "platform/forms/Picture.h"
#include "platform/gdi/Gdi.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

const QRgb kBackground = qRgb(230, 20, 20);
// Four quadrants of distinct colours, each a gentle gradient (as a photo's sky or wall is), so
// that the quadrant edges show where the picture was placed and the gradient shows the scaler.
const QRgb kQuadrant[4] = {qRgb(40, 160, 40), qRgb(40, 40, 200), qRgb(220, 200, 40), qRgb(200, 60, 220)};

QImage quadrants(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            const int shade = 24 * x / w + 16 * y / h;   // up to 40 levels across the picture
            row[x] = qRgb(std::min(255, qRed(c) + shade / 2), std::max(0, qGreen(c) - shade / 2), qBlue(c));
        }
    }
    return img;
}

int channelGap(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Which quadrant colour (0..3) a pixel is closest to, or 4 for the background.
int region(QRgb c) {
    int best = 4, gap = channelGap(c, kBackground);
    for (int q = 0; q < 4; ++q)
        if (channelGap(c, kQuadrant[q]) < gap) {
            gap = channelGap(c, kQuadrant[q]);
            best = q;
        }
    return best;
}

class PhotoDecodeTest : public AlbumFixture {
protected:
    void writeBackground() {
        QDir().mkpath(path("mid"));
        QImage bg(800, 600, QImage::Format_RGB32);
        bg.fill(kBackground);
        ASSERT_TRUE(bg.save(path("mid/opion0.jpg"), "JPG", 95));
    }
    void writePhoto(const QString& rel, int w, int h) {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        ASSERT_TRUE(quadrants(w, h).save(path(rel), "JPG", 92));
    }
    // A PNG whose header promises 6000 x 4000 (a photo read away) and whose image data is damaged.
    void writeDamagedLargePhoto(const QString& rel) {
        QImage big(6000, 4000, QImage::Format_RGB32);
        big.fill(qRgb(9, 9, 9));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.save(&buffer, "PNG"));
        const qsizetype data = bytes.indexOf("IDAT");
        ASSERT_GT(data, 0);
        for (qsizetype i = data + 8; i < std::min(bytes.size() - 12, data + 200); ++i)
            bytes[i] = char(0xA5 ^ i);
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile out(path(rel));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
        ASSERT_TRUE(album::isLargePicture(file(rel)));
        ASSERT_TRUE(album::loadPictureFor(file(rel), album::standardShownSize).isNull());
    }
    // Runs the event loop until the condition holds; the deadline only keeps a broken build
    // from hanging, it is no measure of speed.
    static bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(300000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return done();
    }
};

// Where the composer puts a large W x H picture: covering 800 x 600, centred.
QRectF coverPlacement(int W, int H) {
    const double C = 800.0 * H / W, D = 600.0 * W / H;
    return C >= 600 ? QRectF(0, (600 - C) / 2, 800, C) : QRectF((800 - D) / 2, 0, D, 600);
}

// The decoder on its own, with reads the test holds back and lets go: pictures come back in
// order, only through the owning thread's event loop, and with every pixel the worker wrote.
struct HeldReads {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int started = 0, finished = 0;
    std::set<std::thread::id> threads;

    // A read that waits for the gate, then paints a picture of its own width pixel by pixel.
    album::PictureDecoder::Job job(int width) {
        return [this, width] {
            std::unique_lock<std::mutex> lock(m);
            ++started;
            threads.insert(std::this_thread::get_id());
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
            lock.unlock();
            QImage picture(width, 300, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < width; ++x)
                    picture.setPixel(x, y, qRgb(width % 256, x % 256, y % 256));
            lock.lock();
            ++finished;
            cv.notify_all();
            return picture;
        };
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    void waitUntil(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, done);
    }
};

bool paintedBy(const QImage& picture, int width) {
    if (picture.size() != QSize(width, 300))
        return false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < width; ++x)
            if (picture.pixel(x, y) != qRgb(width % 256, x % 256, y % 256))
                return false;
    return true;
}

bool runEventsUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(300000);   // keeps a broken build from hanging, no measure of speed
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return done();
}

TEST(PictureDecoderTest, HandsPicturesBackInOrderThroughTheEventLoop) {
    HeldReads reads;
    album::PictureDecoder decoder;
    std::vector<int> order;
    for (int width : {301, 302, 303})
        decoder.decode(reads.job(width), [&, width](const QImage& picture) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            EXPECT_TRUE(paintedBy(picture, width)) << width;
            order.push_back(width);
        });
    EXPECT_EQ(decoder.pending(), 3);
    reads.letGo();
    reads.waitUntil([&] { return reads.finished == 3; });
    // Every read is done, and nothing is handed back until the owning thread runs its events.
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(decoder.pending(), 3);
    ASSERT_TRUE(runEventsUntil([&] { return decoder.pending() == 0; }));
    EXPECT_EQ(order, (std::vector<int>{301, 302, 303}));
    ASSERT_EQ(reads.threads.size(), 1u);
    EXPECT_NE(*reads.threads.begin(), std::this_thread::get_id());
}

TEST(PictureDecoderTest, CancelledReadsNeverComeBack) {
    HeldReads reads;
    album::PictureDecoder decoder;
    std::vector<int> back;
    auto note = [&](int width) { return [&, width](const QImage&) { back.push_back(width); }; };
    decoder.decode(reads.job(401), note(401));
    decoder.decode(reads.job(402), note(402));
    reads.waitUntil([&] { return reads.started == 1; });
    // One read is running and one waits behind it; both are given up.
    decoder.cancelAll();
    EXPECT_EQ(decoder.pending(), 0);
    decoder.decode(reads.job(403), note(403));
    EXPECT_EQ(decoder.pending(), 1);
    reads.letGo();
    ASSERT_TRUE(runEventsUntil([&] { return decoder.pending() == 0; }));
    // The running read finished on the worker, but its picture was dropped; the waiting one never ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(back, std::vector<int>{403});
    EXPECT_EQ(reads.started, 2);
}

TEST(PictureDecoderTest, GoesWithReadsFinishedAndNotYetHandedBack) {
    HeldReads reads;
    int back = 0;
    {
        album::PictureDecoder decoder;
        decoder.decode(reads.job(501), [&](const QImage&) { ++back; });
        decoder.decode(reads.job(502), [&](const QImage&) { ++back; });
        reads.letGo();
        reads.waitUntil([&] { return reads.finished >= 1; });
    }
    // The worker is joined; what it posted went with the decoder.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(back, 0);
}

TEST_F(PhotoDecodeTest, ReducedDecodeKeepsTheComposedLayout) {
    writeBackground();
    Form1& f = start();
    f.Check1.setValue(0);
    f.CurrentAlbum = 1;
    f.CurrentPicture = 1;
    f.StandardPaths[1][1] = path("jpg-s/1-01.bmp");
    const struct Case { int w, h; bool reduced; } cases[] = {
        {1600, 1200, true},    // 4:3, exactly the area at half size
        {1600, 900, true},     // wider than 4:3: cut left and right
        {1200, 1600, true},    // portrait: cut top and bottom
        {4000, 3000, true},
        {1024, 768, true},
        {800, 600, false},     // already the size it is drawn at
        {639, 479, false},     // small: drawn at its own size, never reduced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const QString name = QString("JPG/1/p%1x%2.jpg").arg(c.w).arg(c.h);
        writePhoto(name, c.w, c.h);
        const QImage small = album::loadPictureFor(file(name), album::standardShownSize);
        ASSERT_FALSE(small.isNull());
        EXPECT_EQ(forms::OriginalSize(small), QSize(c.w, c.h));
        EXPECT_EQ(small.size() != QSize(c.w, c.h), c.reduced);
        EXPECT_EQ(small.size(), album::standardShownSize(QSize(c.w, c.h)));

        // The same composition from the reduced decode and from the whole photo.
        random.values = {0.0};
        f.p20.setPicture(small);
        f.规划图片(f.p20, f.P2);
        const QImage fromSmall = QImage(path("jpg-s/1-01.bmp")).convertToFormat(QImage::Format_RGB32);
        random.values = {0.0};
        f.p20.setPicture(album::loadPicture(file(name)));
        f.规划图片(f.p20, f.P2);
        const QImage fromWhole = QImage(path("jpg-s/1-01.bmp")).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(fromSmall.size(), QSize(800, 600));

        // Layout: every pixel away from an edge of the placement falls in the region the
        // placement gives it, in both compositions.
        const bool large = c.w >= 640 && c.h >= 480;
        const QRectF place = large ? coverPlacement(c.w, c.h)
                                   : QRectF(std::floor((800 - c.w) / 2.0), std::floor((600 - c.h) / 2.0), c.w, c.h);
        const double midX = place.x() + place.width() / 2, midY = place.y() + place.height() / 2;
        int misplaced = 0, checked = 0;
        double sumGap = 0;
        int bigGaps = 0;
        for (int y = 0; y < 600; y += 3)
            for (int x = 0; x < 800; x += 3) {
                const double cx = x + 0.5, cy = y + 0.5;
                auto nearLine = [](double v, double line) { return std::abs(v - line) < 3; };
                if (nearLine(cx, place.left()) || nearLine(cx, place.right()) || nearLine(cy, place.top()) ||
                    nearLine(cy, place.bottom()) || nearLine(cx, midX) || nearLine(cy, midY))
                    continue;
                const bool inside = place.contains(cx, cy);
                const int want = inside ? (cy >= midY ? 2 : 0) + (cx >= midX ? 1 : 0) : 4;
                ++checked;
                misplaced += region(fromSmall.pixel(x, y)) != want;
                const int gap = channelGap(fromSmall.pixel(x, y), fromWhole.pixel(x, y));
                sumGap += gap;
                bigGaps += gap > 12;
            }
        EXPECT_EQ(misplaced, 0) << "of " << checked;
        // Away from edges the two differ by the scaler's smoothing and JPEG's rounding only.
        EXPECT_LT(sumGap / checked, 3.0);
        EXPECT_EQ(bigGaps, 0);
    }
}

TEST_F(PhotoDecodeTest, SlideshowAnswersEventsWhileALargePhotoIsComposed) {
    writeBackground();
    writePicture("JPG/1/a.png", 100, 80, qRgb(1, 2, 3));
    writePhoto("JPG/1/b.jpg", 6000, 4000);
    writePhoto("JPG/1/c.jpg", 6000, 4000);
    Form1& f = start();
    f.Check1.setValue(1);
    f.Timer2.setEnabled(false);   // the test runs the ticks itself
    f.fff[6].setText("无");
    f.CurrentAlbum = 1;
    f.CurrentPicture = 1;
    const QString labelBefore = f.Label7.Caption();

    // An event queued before the tick is handled after it and must find the photo still out:
    // the tick returned without reading it, and the window went on answering meanwhile.
    int answered = 0;
    bool stillOut = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ++answered; stillOut = f.preparingNext(); }, Qt::QueuedConnection);
    f.Timer2_Timer();
    EXPECT_EQ(f.CurrentPicture, 2);
    ASSERT_TRUE(f.preparingNext());
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/1-02.bmp")));
    EXPECT_EQ(f.Label7.Caption(), labelBefore);
    ASSERT_TRUE(waitFor([&] { return !f.preparingNext(); }));
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(stillOut);

    // The photo came back and was composed: 6000 x 4000 is wider than 4:3, so it covers the
    // height, 900 wide from x -50, its quadrants meeting at (400, 300).
    ASSERT_TRUE(QFileInfo::exists(path("jpg-s/1-02.bmp")));
    EXPECT_EQ(f.Label7.Caption(), "当前图片位置: " + path("JPG/1/b.jpg").toUpper());
    const QImage standard = QImage(path("jpg-s/1-02.bmp")).convertToFormat(QImage::Format_RGB32);
    const struct { int x, y, region; } probes[] = {
        {0, 0, 0}, {799, 0, 1}, {0, 599, 2}, {799, 599, 3},         // no background left anywhere
        {396, 150, 0}, {404, 150, 1}, {200, 296, 0}, {200, 304, 2}, // the edges at x 400 and y 300
        {396, 450, 2}, {404, 450, 3}, {600, 296, 1}, {600, 304, 3},
    };
    for (const auto& p : probes)
        EXPECT_EQ(region(standard.pixel(p.x, p.y)), p.region) << p.x << "," << p.y;
    EXPECT_EQ(f.P2.Picture(), forms::LoadPicture(path("jpg-s/1-02.bmp")));

    // The next tick sends c away; a tick while it is out waits: it draws and moves nothing,
    // and runs once c is back, putting c on screen and going on round to the first picture.
    f.Timer2_Timer();
    EXPECT_EQ(f.CurrentPicture, 3);
    ASSERT_TRUE(f.preparingNext());
    f.Timer2_Timer();
    EXPECT_EQ(f.CurrentPicture, 3);
    EXPECT_EQ(f.P1.Picture(), forms::LoadPicture(path("jpg-s/1-02.bmp")));
    ASSERT_TRUE(waitFor([&] { return !f.preparingNext(); }));
    ASSERT_TRUE(QFileInfo::exists(path("jpg-s/1-03.bmp")));
    EXPECT_EQ(f.P1.Picture(), forms::LoadPicture(path("jpg-s/1-03.bmp")));
    EXPECT_EQ(f.CurrentPicture, 1);
    EXPECT_EQ(f.Label7.Caption(), "当前图片位置: " + path("JPG/1/a.png").toUpper());
}

TEST_F(PhotoDecodeTest, ExportFrameReadsALargePhotoSmallAndAnswersMeanwhile) {
    writePhoto("JPG/1/big.jpg", 6000, 4000);
    writePhoto("JPG/1/small.jpg", 1600, 1200);
    for (const char* name : {"JPG/1/big.jpg", "JPG/1/small.jpg"}) {
        SCOPED_TRACE(name);
        const bool large = QString(name).contains("big");
        // An event queued before the read: handled during it when the photo is large (the
        // export's own boxes run the window's events the same way), after it otherwise.
        bool reading = true, handledDuringRead = false;
        QMetaObject::invokeMethod(
            qApp, [&] { handledDuringRead = reading; }, Qt::QueuedConnection);
        QSize original;
        const QImage wide = framepics::loadFor(path(name), framepics::widePlacement, &original);
        reading = false;
        QCoreApplication::processEvents();
        EXPECT_EQ(handledDuringRead, large);
        // Read at the size of its place on the 16:9 canvas (1920 x 1280 for 3:2), never larger
        // than it is (1600 x 1200 covers 1920 x 1440).
        EXPECT_EQ(original, large ? QSize(6000, 4000) : QSize(1600, 1200));
        EXPECT_EQ(wide.size(), large ? QSize(1920, 1280) : QSize(1600, 1200));
        EXPECT_EQ(region(wide.pixel(wide.width() / 4, wide.height() / 4)), 0);
        EXPECT_EQ(region(wide.pixel(wide.width() * 3 / 4, wide.height() * 3 / 4)), 3);
    }
}

TEST_F(PhotoDecodeTest, UnreadableLargePhotoIsSkippedWhenItComesBack) {
    writeBackground();
    writePicture("JPG/1/a.png", 100, 80, qRgb(1, 2, 3));
    writeDamagedLargePhoto("JPG/1/b.png");
    writePicture("JPG/1/c.png", 100, 80, qRgb(4, 5, 6));
    Form1& f = start();
    f.Check1.setValue(1);
    f.Timer2.setEnabled(false);
    f.fff[6].setText("无");
    f.CurrentAlbum = 1;
    f.CurrentPicture = 1;
    const QString labelBefore = f.Label7.Caption();
    // The tick sends b away and returns: nothing is skipped before the read is back, which
    // can only happen in the event loop.
    f.Timer2_Timer();
    EXPECT_EQ(f.CurrentPicture, 2);
    ASSERT_TRUE(f.preparingNext());
    EXPECT_EQ(f.Label7.Caption(), labelBefore);
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/1-03.bmp")));
    ASSERT_TRUE(waitFor([&] { return !f.preparingNext(); }));
    // Back without a picture: b is passed over for c, which is composed, waits in P2 and is named.
    EXPECT_EQ(f.CurrentPicture, 3);
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/1-02.bmp")));
    ASSERT_TRUE(QFileInfo::exists(path("jpg-s/1-03.bmp")));
    EXPECT_EQ(f.P2.Picture(), forms::LoadPicture(path("jpg-s/1-03.bmp")));
    EXPECT_EQ(f.Label7.Caption(), "当前图片位置: " + path("JPG/1/c.png").toUpper());
}

TEST_F(PhotoDecodeTest, EnlargedViewReadsAReducedPhotoWholeAgain) {
    writeBackground();
    const struct { int w, h; } sizes[] = {{1600, 1200}, {6000, 4000}};   // read on the GUI thread, then away
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w));
        const QString name = QString("JPG/1/w%1.jpg").arg(s.w);
        writePhoto(name, s.w, s.h);
        Form1& f = start();
        f.Check1.setValue(0);
        // The slideshow left the photo read small in p20; a thumbnail opens the view on it.
        f.p20.setPicture(album::loadPictureFor(file(name), album::standardShownSize));
        ASSERT_LT(f.p20.Picture().width(), s.w);
        f.Im_Click(0);
        Form2& view = f.form2();
        ASSERT_TRUE(waitFor([&] { return view.P1.Picture().width() == s.w; }));
        EXPECT_EQ(view.P1.Picture().size(), QSize(s.w, s.h));
        EXPECT_EQ(region(view.P1.Picture().pixel(s.w / 4, s.h / 4)), 0);
        EXPECT_EQ(region(view.P1.Picture().pixel(s.w * 3 / 4, s.h * 3 / 4)), 3);
        view.Unload();
        form.reset();
    }
}

TEST_F(PhotoDecodeTest, FadeDrawsIntoTheShownImageWithoutTouchingThePicture) {
    Form1& f = start();
    f.Check1.setValue(0);
    const QImage before = quadrants(800, 600), after = quadrants(800, 600).mirrored(true, true);
    f.P1.setPicture(before);
    f.P2.setPicture(after);
    const uchar* surface = nullptr;
    for (int alpha = 0; alpha <= 255; ++alpha) {
        f.ShowTransparency(f.P2, f.P1, alpha);
        // Each step equals a clear and a blend over the picture of the previous tick.
        QImage expected = before.copy();
        gdi::alphaBlend(expected, 0, 0, 800, 600, after, 0, 0, alpha);
        ASSERT_EQ(f.P1.Image(), expected) << alpha;
        // One surface for all steps, never the picture's own pixels.
        if (!surface)
            surface = f.P1.Image().constBits();
        ASSERT_EQ(f.P1.Image().constBits(), surface) << alpha;
    }
    EXPECT_EQ(f.P1.Picture(), before);
    f.P1.Cls();
    EXPECT_EQ(f.P1.Image(), before);
}

} // namespace

namespace {

// A sleeper that moves the fake clock on by what it sleeps and notes what the screen's box holds
// at each pause, so a test sees the fade's steps and its length in the fade's own time.
struct StepWatcher : sys::Sleeper {
    fakes::FakeClock& clock;
    const forms::PictureBox* box = nullptr;
    std::vector<QRgb> seen;     // the box's surface at one pixel, at each pause
    std::vector<int64_t> until;   // the time each pause ended
    explicit StepWatcher(fakes::FakeClock& c) : clock(c) {}
    void sleepMs(int ms) override {
        if (box) {
            seen.push_back(box->Image().pixel(200, 150));
        }
        clock.now += ms;
        if (box)
            until.push_back(clock.now);
    }
};

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QRgb blendAt(QRgb base, QRgb over, int alpha) {
    QImage a(1, 1, QImage::Format_RGB32), b(1, 1, QImage::Format_RGB32);
    a.fill(base);
    b.fill(over);
    gdi::alphaBlend(a, 0, 0, 1, 1, b, 0, 0, alpha);
    return a.pixel(0, 0);
}

} // namespace

TEST_F(PhotoDecodeTest, FadeDrawsEveryStepOverItsLengthAndShowsAFrameAtATime) {
    StepWatcher watcher(clock);
    form = std::make_unique<Form1>(AlbumServices{sys::AppFolder(root), prompter, launcher, *registry, clock, watcher,
                                                 random, midi, *internet, screen, [this] { ++endCalls; }, &chooser,
                                                 &compressor});
    Form1& f = *form;
    f.Load();
    f.Check1.setValue(0);   // the tick draws the transition and stops
    f.Timer2.setEnabled(false);
    f.fff[6].setText("惟梦渐变");
    f.Show();
    // Old and new pictures of one colour each, so that every step's blend is known exactly.
    const QRgb from = qRgb(10, 200, 40), to = qRgb(250, 20, 160);
    QImage a(800, 600, QImage::Format_RGB32), b(800, 600, QImage::Format_RGB32);
    a.fill(from);
    b.fill(to);
    f.P1.setPicture(a);
    f.P2.setPicture(b);
    ASSERT_TRUE(f.P1.widget()->isVisible());
    QCoreApplication::processEvents();
    PaintCounter counter;
    f.P1.widget()->installEventFilter(&counter);
    watcher.box = &f.P1;
    const int64_t began = clock.now;

    f.Timer2_Timer();

    // As long as the fade took when each step went to the screen at once: a quarter second.
    EXPECT_EQ(clock.now - began, 250);
    // It waits only for the steps it shows, about one a display frame (16 ms): at each wait the
    // surface holds the step before the one the wait is for, the blend at its own alpha from the
    // old picture, never drawn over another step, and the wait ends when the next step is due:
    // the fade runs on time, in order, to the end.
    ASSERT_GE(watcher.seen.size(), 250u / 16 - 1);
    ASSERT_LE(watcher.seen.size(), 250u / 16 + 3);
    int last = -1;
    for (size_t i = 0; i < watcher.seen.size(); ++i) {
        const int64_t at = watcher.until[i] - began;
        int found = -1;
        for (int alpha = 0; alpha <= 255 && found < 0; ++alpha)
            if (blendAt(from, to, alpha) == watcher.seen[i])
                found = alpha;
        ASSERT_GE(found, 0) << "a wait shows no step of the fade: " << std::hex << watcher.seen[i];
        EXPECT_GT(found, last);
        EXPECT_NEAR(found + 1, at * 255.0 / 250, 1.5) << "until " << at << " ms";
        last = found;
    }
    EXPECT_GE(last, 235);
    // The fade ends on the new picture, on screen.
    EXPECT_EQ(f.P1.Picture(), b);
    EXPECT_EQ(f.P1.Image().pixel(400, 300), to);
    // A picture a display frame at most: about 16 in the quarter second, not 256.
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 250 / 16 - 1);
    EXPECT_LE(counter.paints, 250 / 16 + 3);
    f.P1.widget()->removeEventFilter(&counter);
    watcher.box = nullptr;
}

TEST_F(PhotoDecodeTest, EnlargeCommandShowsALargePhotoWholeAndAnswersMeanwhile) {
    writeBackground();
    const struct { int w, h; bool away; } sizes[] = {{1600, 1200, false}, {6000, 4000, true}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w));
        const QString name = QString("JPG/1/e%1.jpg").arg(s.w);
        QDir(path("JPG/1")).removeRecursively();
        writePhoto(name, s.w, s.h);
        Form1& f = start();
        f.Check1.setValue(0);
        f.CurrentAlbum = 1;
        f.CurrentPicture = 1;
        f.AlbumPicturePaths[1][1] = file(name);
        f.StandardPaths[1][1] = path("jpg-s/1-01.bmp");
        // An event queued before the command: a large photo is still being read when it runs.
        bool answered = false, wholeWhenAnswered = true;
        Form2& view = f.form2();
        QMetaObject::invokeMethod(
            qApp, [&] { answered = true; wholeWhenAnswered = view.P1.Picture().width() == s.w; },
            Qt::QueuedConnection);
        f.Command_Click(3);
        EXPECT_EQ(view.t.Text(), file(name).display());
        ASSERT_TRUE(waitFor([&] { return answered && view.P1.Picture().width() == s.w; }));
        EXPECT_EQ(wholeWhenAnswered, !s.away);
        // The whole photo at its own size, the same pixels Qt's reader gives.
        QImageReader reader(path(name));
        EXPECT_EQ(view.P1.Picture(), reader.read().convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(view.P1.ClientWidth(), s.w);
        EXPECT_EQ(region(view.P1.Picture().pixel(s.w / 4, s.h / 4)), 0);
        EXPECT_EQ(region(view.P1.Picture().pixel(s.w * 3 / 4, s.h * 3 / 4)), 3);
        // The standard picture was composed from the photo, in place.
        const QImage standard = QImage(path("jpg-s/1-01.bmp"));
        ASSERT_FALSE(standard.isNull());
        EXPECT_EQ(region(standard.pixel(200, 450)), 2);
        view.Unload();
        form.reset();
        QFile::remove(path("jpg-s/1-01.bmp"));
    }
}

// The previous and next commands read the photo they land on at the size the composer draws
// it, a large one on the decoder's thread with the window answering meanwhile; until it is back
// the screen and the label stay on the picture before, and afterwards both name the photo.
TEST_F(PhotoDecodeTest, NavigationReadsAPhotoAtItsShownSize) {
    writeBackground();
    const struct { int w, h; bool away; } sizes[] = {
        {1600, 1200, false}, {1200, 1600, false}, {639, 479, false}, {6000, 4000, true}, {3000, 4000, true}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        QDir(path("JPG/1")).removeRecursively();
        QDir(path("jpg-s")).removeRecursively();
        writePicture("JPG/1/a.png", 100, 80, qRgb(1, 2, 3));
        const QString name = QString("JPG/1/b%1x%2.jpg").arg(s.w).arg(s.h);
        writePhoto(name, s.w, s.h);
        Form1& f = start();
        f.Check1.setValue(0);
        f.CurrentAlbum = 1;
        f.CurrentPicture = 0;
        f.Command_Click(2);
        ASSERT_EQ(f.CurrentPicture, 1);
        const QString labelBefore = f.Label7.Caption();
        const QImage shownBefore = f.P1.Picture();

        bool answered = false, outWhenAnswered = false, stayedWhenAnswered = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                answered = true;
                outWhenAnswered = f.preparingNext();
                stayedWhenAnswered = f.Label7.Caption() == labelBefore && f.P1.Picture() == shownBefore;
            },
            Qt::QueuedConnection);
        f.Command_Click(2);
        EXPECT_EQ(f.CurrentPicture, 2);
        ASSERT_TRUE(waitFor([&] { return answered && !f.preparingNext(); }));
        EXPECT_EQ(outWhenAnswered, s.away);
        EXPECT_EQ(stayedWhenAnswered, s.away);

        // p20 holds the photo read at the composer's size, knowing its own.
        const QImage read = f.p20.Picture();
        EXPECT_EQ(read.size(), album::standardShownSize(QSize(s.w, s.h)));
        EXPECT_EQ(forms::OriginalSize(read), QSize(s.w, s.h));
        // Composed from it and on screen, under its name: each quadrant where the layout puts it.
        ASSERT_TRUE(QFileInfo::exists(path("jpg-s/1-02.bmp")));
        EXPECT_EQ(f.Label7.Caption(), "当前图片位置: " + path(name).toUpper());
        const QImage shown = f.P1.Picture();
        EXPECT_EQ(shown, forms::LoadPicture(path("jpg-s/1-02.bmp")));
        const bool large = s.w >= 640 && s.h >= 480;
        const QRectF place = large ? coverPlacement(s.w, s.h)
                                   : QRectF(std::floor((800 - s.w) / 2.0), std::floor((600 - s.h) / 2.0), s.w, s.h);
        const QRectF seen = place.intersected(QRectF(0, 0, 800, 600));
        for (int q = 0; q < 4; ++q) {
            const double x = q % 2 ? (place.center().x() + seen.right()) / 2 : (seen.left() + place.center().x()) / 2;
            const double y = q / 2 ? (place.center().y() + seen.bottom()) / 2 : (seen.top() + place.center().y()) / 2;
            EXPECT_EQ(region(shown.pixel(int(x), int(y))), q) << x << "," << y;
        }
        // And back: the small picture before it, read on the spot.
        f.Command_Click(1);
        EXPECT_FALSE(f.preparingNext());
        EXPECT_EQ(f.CurrentPicture, 1);
        EXPECT_EQ(f.Label7.Caption(), labelBefore);
        form.reset();
    }
}

// A large photo that cannot be read is passed over when it comes back, both ways, and the label
// names what is shown all along; a later command drops a photo still out for an earlier one.
TEST_F(PhotoDecodeTest, NavigationPassesOverAnUnreadableLargePhoto) {
    writeBackground();
    writePicture("JPG/1/a.png", 100, 80, qRgb(1, 2, 3));
    writeDamagedLargePhoto("JPG/1/b.png");
    writePhoto("JPG/1/c.jpg", 1600, 1200);
    Form1& f = start();
    f.Check1.setValue(0);
    f.CurrentAlbum = 1;
    f.CurrentPicture = 1;
    const QString label = "当前图片位置: ";

    struct Step { int index, out, picture; const char* name; };
    const Step walk[] = {{2, 2, 3, "c.jpg"}, {1, 2, 1, "a.png"}};
    for (const Step& s : walk) {
        SCOPED_TRACE(s.name);
        const QString before = f.Label7.Caption();
        f.Command_Click(s.index);
        EXPECT_EQ(f.CurrentPicture, s.out);
        ASSERT_TRUE(f.preparingNext());
        EXPECT_EQ(f.Label7.Caption(), before);
        ASSERT_TRUE(waitFor([&] { return !f.preparingNext(); }));
        EXPECT_EQ(f.CurrentPicture, s.picture);
        EXPECT_EQ(f.Label7.Caption(), label + path(QStringLiteral("JPG/1/") + s.name).toUpper());
        EXPECT_EQ(f.P1.Picture(), forms::LoadPicture(path(QString("jpg-s/1-0%1.bmp").arg(s.picture))));
    }
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/1-02.bmp")));

    // Next sends b away; previous before it is back moves on at once, and b, back later,
    // changes nothing.
    f.Command_Click(2);
    ASSERT_TRUE(f.preparingNext());
    f.Command_Click(1);
    EXPECT_EQ(f.CurrentPicture, 1);
    ASSERT_TRUE(waitFor([&] { return !f.preparingNext(); }));
    EXPECT_EQ(f.CurrentPicture, 1);
    EXPECT_EQ(f.Label7.Caption(), label + path("JPG/1/a.png").toUpper());
}

TEST_F(PhotoDecodeTest, WholeJpegReadGivesQtsPixels) {
    // Kinds of JPEG a camera or an editor leaves; each read whole must equal Qt's own read.
    QDir().mkpath(path("kinds"));
    const QString colour = path("kinds/colour.jpg"), grey = path("kinds/grey.jpg"), odd = path("kinds/odd.jpg"),
                  progressive = path("kinds/progressive.jpg"), cut = path("kinds/cut.jpg");
    ASSERT_TRUE(quadrants(640, 480).save(colour, "JPG", 90));
    ASSERT_TRUE(quadrants(321, 197).convertToFormat(QImage::Format_Grayscale8).save(grey, "JPG", 90));
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=333x211",
                                           "-frames:v", "1", "-pix_fmt", "yuvj422p", odd}),
              0);
    ASSERT_EQ(QProcess::execute("sh", {"-c", QString("jpegtran -progressive '%1' > '%2'").arg(colour, progressive)}), 0);
    QFile::copy(colour, cut);
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    for (const QString& file : {colour, grey, odd, progressive, cut}) {
        SCOPED_TRACE(file.toStdString());
        QImageReader qt(file);
        const QImage expected = qt.read().convertToFormat(QImage::Format_RGB32);
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QImageReader ours(&in);
        const QImage got = forms::ReadPictureFor(ours, {});
        ASSERT_EQ(got.isNull(), expected.isNull());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(got, expected);
    }
}
