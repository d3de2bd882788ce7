/*
 * Puts CCanvasView on screen with a CCanvas drawing into it and checks what the window shows. A
 * grab of the view must equal the canvas snapshot, and drawing on another thread must lead to a
 * repaint. setClientSize resizes the view and the top-level window around it, including when
 * called off the GUI thread, and either the view or the canvas may be deleted first. pumpUntil
 * runs the event loop until a condition holds or a time limit passes.
 */
#include "KitHelpers.h"

#include "player/ui/CCanvasView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

namespace {

class CountingView : public CCanvasView {
public:
    using CCanvasView::CCanvasView;
    // Compared before and after drawing to prove that a repaint actually reached the window.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        CCanvasView::paintEvent(event);
    }
};

// Lets the window system deliver what is queued; bounded so a lost event fails, not hangs.
template <typename Done>
bool pumpUntil(Done done)
{
    QElapsedTimer t;
    t.start();
    // The wait is limited to 10 s in 20 ms slices, and the final call re-checks the condition so
    // the result reflects the last state.
    while (!done() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(CanvasView, PresentsTheBufferOfItsCanvas)
{
    CountingView view;
    view.resize(40, 30);
    CCanvas canvas(&view);
    EXPECT_EQ(canvas.getWindow(), &view);
    int w, h;
    // The canvas takes its client size from the view's 40x30.
    canvas.getClientSize(w, h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    CRect r;
    canvas.getClientRect(r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.width, 40);

    canvas.setForeColor(CColor(255, 0, 0));
    canvas.setBackColor(CColor(0, 128, 255));
    canvas.drawRect(CRect{5, 5, 20, 10});
    // grab() paints through paintEvent. Converting to RGB32 lets the result be compared with the
    // snapshot image as a whole.
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, canvas.snapshot());
    EXPECT_EQ(pixelAt(shown, 10, 10), CColor(0, 128, 255).value());
}

TEST(CanvasView, DrawingFromAnotherThreadAsksTheWindowToRepaint)
{
    CountingView view;
    view.resize(64, 48);
    CCanvas canvas(&view);
    view.show();
    // Waiting for the first paint gives a baseline, so later paints can be told apart from the
    // initial show.
    ASSERT_TRUE(pumpUntil([&] { return view.paints > 0; }));
    const int before = view.paints;

    std::thread player([&] {
        for (int i = 0; i < 200; ++i) {
            canvas.setForeColor(CColor(i, 255 - i, 0));
            canvas.setBackColor(CColor(0, i, 0));
            canvas.drawRect(CRect{i % 40, 4, 20, 20});
        }
    });
    player.join();
    // More paints than the baseline means the drawing thread's repaint request reached the GUI
    // thread.
    ASSERT_TRUE(pumpUntil([&] { return view.paints > before; }));
    EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), canvas.snapshot());
}

TEST(CanvasView, ClientSizeResizesTheWindowAroundIt)
{
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget;
    header->setFixedHeight(20);
    layout->addWidget(header);
    auto* view = new CCanvasView;
    layout->addWidget(view);
    top.resize(200, 120);
    top.show();
    // 120 minus the fixed 20-pixel header leaves 100 for the view.
    ASSERT_TRUE(pumpUntil([&] { return view->height() == 100; }));

    CCanvas canvas(view);
    canvas.setClientSize(300, 150);
    ASSERT_TRUE(pumpUntil([&] { return view->width() == 300 && view->height() == 150; }));
    EXPECT_EQ(top.width(), 300);
    // The top window grows to fit: 150 + 20 header = 170.
    EXPECT_EQ(top.height(), 170);
    int w, h;
    canvas.getClientSize(w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 150);

    // From another thread the resize is handed to the window's thread.
    std::thread other([&] { canvas.setClientSize(250, 80); });
    other.join();
    ASSERT_TRUE(pumpUntil([&] { return view->width() == 250 && view->height() == 80; }));
    // 80 + 20 header = 100.
    EXPECT_EQ(top.height(), 100);
}

TEST(CanvasView, EitherSideMayGoFirst)
{
    auto* view = new CountingView;
    view->resize(20, 20);
    auto* canvas = new CCanvas(view);
    canvas->setForeColor(CColor(0, 255, 0));
    canvas->setBackColor(CColor(0, 255, 0));
    canvas->drawRect(CRect{0, 0, 20, 20});
    delete canvas;   // the window keeps the last picture
    EXPECT_EQ(pixelAt(view->grab().toImage(), 5, 5), CColor(0, 255, 0).value());

    // A second canvas replaces the first one's picture.
    CCanvas second(view);
    second.setForeColor(CColor(9, 9, 9));
    second.setBackColor(CColor(9, 9, 9));
    second.drawRect(CRect{0, 0, 20, 20});
    EXPECT_EQ(pixelAt(view->grab().toImage(), 5, 5), CColor(9, 9, 9).value());

    delete view;     // drawing goes on into the buffer alone, from any thread
    std::thread other([&] { second.drawRect(CRect{0, 0, 5, 5}); });
    other.join();
    second.setClientSize(50, 50);
    int w, h;
    second.getClientSize(w, h);
    // Without a view, setClientSize leaves the size at the last 20x20.
    EXPECT_EQ(w, 20);
    QApplication::processEvents();
}

} // namespace
