/*
 * Implements the concrete controls. Label, ImageBox, Shape, LineControl and CheckBox paint through
 * a ControlWidget's paint function. The list, combo, button, text box, scroll bar and file list
 * wrap Qt widgets and turn their signals into Click or Change. A selection made from code changes
 * the widget with its signals blocked and runs Click itself, so the handler runs once. Label and
 * ListBox shrink their font pixel by pixel until the text fits. AniGif shows a fully cached QMovie
 * through MovieLabel, which repaints only the 16-pixel cells that changed or are not transparent.
 */
#include "Controls.h"

#include "ControlWidget.h"
#include "Twips.h"
#include "platform/system/AppFolder.h"

#include <QComboBox>
#include <algorithm>
#include <cstring>
#include <vector>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace forms {

namespace {

// A static cast, so this is only valid on widgets built as a ControlWidget, as the custom-drawn
// controls' constructors do.
ControlWidget* cw(QWidget* w) { return static_cast<ControlWidget*>(w); }

// A list runs Click once for every change of its selection, by mouse or by keyboard, and again
// when the user clicks the entry already chosen. A press that changes the selection is followed
// by a click on the same entry: that click is the same change and runs nothing more.
class ListClicks : public QObject {
public:
    // The object is parented to the list and goes with it. Its filter sits on the viewport,
    // because mouse events over the entries arrive there and not at the list itself.
    ListClicks(QListWidget* list, int& index, Control& owner) : QObject(list), list_(list) {
        list->viewport()->installEventFilter(this);
        QObject::connect(list, &QListWidget::itemSelectionChanged, this, [this, &index, &owner] {
            const QList<QListWidgetItem*> chosen = list_->selectedItems();
            if (chosen.isEmpty())
                return;
            index = list_->row(chosen.front());
            // A change that happens while a button is down is marked, so the itemClicked on
            // release is known to be this same change. Keyboard changes leave the mark false.
            pressChanged_ = pressed_;
            owner.fireClick();
        });
        QObject::connect(list, &QListWidget::itemClicked, this, [this, &index, &owner](QListWidgetItem* item) {
            // Example: entry 1 is chosen and the user presses on entry 3. The press clears the
            // mark, the selection change sets index to 3, marks the press and runs Click, and the
            // release's itemClicked sees the mark and does nothing. Pressing entry 3 again changes
            // nothing, so the click runs Click once more.
            const bool same = pressChanged_;
            pressChanged_ = false;
            if (same)
                return;
            index = list_->row(item);
            owner.fireClick();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            pressed_ = true;
            pressChanged_ = false;
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            // The second click of a double click belongs to the first.
            pressed_ = true;
            // Marking the press as a change makes any itemClicked that follows it run nothing.
            pressChanged_ = true;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            pressed_ = false;
        }
        // Returning false means the list still receives every event.
        return false;
    }

private:
    QListWidget* list_;
    bool pressed_ = false;        // a mouse button is down over the entries
    bool pressChanged_ = false;   // that press changed the selection
};

// The parts of a picture, in cells of kCell x kCell pixels, where test(x, y) holds for some
// pixel: a region of a few rectangles per band of rows.
constexpr int kCell = 16;
// test(y, x0, x1) says whether some pixel of row y in columns x0 to x1 - 1 qualifies. Scanning a
// cell stops at its first hit row. Neighbouring hit cells in a band merge into one rectangle, and
// the last column and band are cut to the picture. Example: for a width of 40 there are 3 columns,
// and hits in cells 1 and 2 give QRect(16, y0, 40 - 16, h).
template <typename Test>
QRegion cellsWhere(QSize size, Test test) {
    QRegion out;
    // Rounds up, so a partial column at the right edge still gets a cell: 40 px gives 3.
    const int cols = (size.width() + kCell - 1) / kCell;
    std::vector<char> hit(static_cast<size_t>(cols));
    for (int y0 = 0; y0 < size.height(); y0 += kCell) {
        const int y1 = std::min(size.height(), y0 + kCell);
        std::fill(hit.begin(), hit.end(), 0);
        for (int c = 0; c < cols; ++c) {
            const int x0 = c * kCell, x1 = std::min(size.width(), x0 + kCell);
            for (int y = y0; y < y1 && !hit[c]; ++y)
                hit[c] = test(y, x0, x1);
        }
        for (int c = 0; c < cols;) {
            if (!hit[c]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < cols && hit[c])
                ++c;
            out += QRect(first * kCell, y0, std::min(size.width(), c * kCell) - first * kCell, y1 - y0);
        }
    }
    return out;
}

// A QLabel showing a movie that reports clicks and moves to its control. It paints the frame
// itself: a new frame repaints only the cells that changed, and a paint draws only the cells
// that are not wholly transparent, so an animated frame over a picture costs its border only.
class MovieLabel : public QLabel {
public:
    // With a translucent background, the parent shows through wherever the label paints nothing.
    explicit MovieLabel(Control* owner) : owner_(owner) {
        setMouseTracking(true);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // The old movie is disconnected first, so its frames stop reaching this label. The cache and
    // frame number are reset because they belong to the old movie. The final call shows the new
    // movie's current frame, or clears the label for null.
    void showMovie(QMovie* movie) {
        if (movie_)
            QObject::disconnect(movie_, nullptr, this, nullptr);
        movie_ = movie;
        frame_ = QImage();
        visible_ = QRegion();
        frames_.clear();
        shownNumber_ = -1;
        if (movie_)
            QObject::connect(movie_, &QMovie::frameChanged, this, [this] { frameChanged(); });
        frameChanged();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (frame_.isNull())
            return;
        QPainter p(this);
        // Only cells that are both damaged and visible are drawn; every other pixel is left to
        // what lies behind.
        for (const QRect& r : e->region() & visible_)
            p.drawImage(r.topLeft(), frame_, r);
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        owner_->fireMouseMove(buttonCode(e->buttons()), shiftCode(e->modifiers()), e->position().toPoint().x(),
                              e->position().toPoint().y());
    }
    // The press is accepted so it does not reach the parent.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // Any left release runs Click; there is no check that the release is inside the label.
        if (e->button() == Qt::LeftButton)
            owner_->fireClick();
    }

private:
    void frameChanged() {
        QImage next = movie_ ? movie_->currentImage() : QImage();
        if (!next.isNull() && next.format() != QImage::Format_ARGB32_Premultiplied)
            next.convertTo(QImage::Format_ARGB32_Premultiplied);
        const int number = movie_ ? movie_->currentFrameNumber() : -1;
        const int before = shownNumber_;
        shownNumber_ = number;
        // A first frame, a null frame or a change of size repaints the whole label and recomputes
        // the visible cells without using the cache.
        if (next.isNull() || frame_.isNull() || next.size() != frame_.size()) {
            frame_ = next;
            visible_ = next.isNull() ? QRegion() : opaqueCells(next);
            update();
            return;
        }
        // A looping movie shows the same frames again: what each one changes is found once.
        Regions* known = number >= 0 && size_t(number) < frames_.size() ? &frames_[size_t(number)] : nullptr;
        // A stored entry is only reused when it was measured against the same previous frame; a
        // jump or a first pass measures again.
        if (!known || !known->valid || known->from != before) {
            Regions found;
            found.changed = cellsWhere(next.size(), [&](int y, int x0, int x1) {
                return std::memcmp(next.constScanLine(y) + 4 * x0, frame_.constScanLine(y) + 4 * x0,
                                   static_cast<size_t>(x1 - x0) * 4) != 0;
            });
            found.visible = opaqueCells(next);
            found.from = before;
            // An entry is stored only when both frame numbers are known and the movie keeps every
            // frame. Otherwise the result is used once. Example: in a 10-frame loop, the first
            // pass stores frames 1 to 9 and the first wrap stores frame 0 measured from 9; later
            // loops only reuse.
            found.valid = number >= 0 && before >= 0 && movie_->cacheMode() == QMovie::CacheAll;
            if (found.valid) {
                if (size_t(number) >= frames_.size())
                    frames_.resize(size_t(number) + 1);
                frames_[size_t(number)] = found;
                known = &frames_[size_t(number)];
            } else {
                frame_ = next;
                visible_ = found.visible;
                update(found.changed);
                return;
            }
        }
        frame_ = next;
        visible_ = known->visible;
        // An empty changed region means the frame is identical, so nothing is repainted.
        if (!known->changed.isEmpty())
            update(known->changed);
    }

    // Cells with at least one pixel of non-zero alpha. The image must be in a 32-bit format,
    // because rows are read as QRgb.
    static QRegion opaqueCells(const QImage& img) {
        return cellsWhere(img.size(), [&](int y, int x0, int x1) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = x0; x < x1; ++x)
                if (qAlpha(row[x]) != 0)
                    return true;
            return false;
        });
    }

    // What one frame changes relative to the frame numbered from, and which of its cells are not
    // transparent.
    struct Regions {
        QRegion changed;   // from the frame before
        QRegion visible;
        int from = -1;   // the frame number changed is counted from
        bool valid = false;
    };
    Control* owner_;
    QPointer<QMovie> movie_;
    QImage frame_;      // the frame on show, premultiplied
    QRegion visible_;   // the cells of frame_ that are not wholly transparent
    // Indexed by frame number.
    std::vector<Regions> frames_;   // by frame number, for a movie whose frames are kept
    // The number of the frame in frame_, or -1 when there is none or it is unknown.
    int shownNumber_ = -1;
};

} // namespace

namespace {

// Selecting a row from code (-1: none) runs Click once for a row, not the list's own signals.
void selectRow(QWidget* w, int& index, qsizetype count, int i, const std::function<void()>& click) {
    // An out-of-range request does nothing at all: with 3 rows, 3 or -2 leaves everything as it
    // was. A value of -1 clears the index without Click.
    if (i < -1 || i >= count)
        return;
    index = i;
    {
        auto* list = static_cast<QListWidget*>(w);
        // Blocking keeps itemSelectionChanged from reaching ListClicks, which would run Click a
        // second time; that is why index is set here directly.
        QSignalBlocker block(list);
        list->setCurrentRow(i);
    }
    if (i >= 0 && click)
        click();
}

} // namespace

// ---- Label
namespace {
constexpr int kLabelFlags = Qt::AlignTop | Qt::TextWordWrap;

// The font, or the largest smaller pixel size of it, at which the text fits the box whole.
QFont fitted(const QFont& font, const QSize& box, int flags, const QString& text) {
    if (text.isEmpty() || box.isEmpty())
        return font;
    const int set = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    QFont f = font;
    for (int px = set; px >= MinFitPixels; --px) {
        f.setPixelSize(px);
        const QRect need = QFontMetrics(f).boundingRect(QRect(QPoint(0, 0), box), flags, text);
        if (need.width() <= box.width() && need.height() <= box.height())
            return f;
    }
    return f;
}
} // namespace

Label::Label() : Control(new ControlWidget(this)) {
    // Paints the background when opaque, then the border, then the text.
    cw(w_)->paint = [this](QPainter& p) {
        const QRect r(0, 0, w_->width(), w_->height());
        if (opaque_)
            p.fillRect(r, QColor(back_));
        if (border_)
            p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(QColor(fore_));
        // The fitted font is recomputed on each paint because it depends on the current size and
        // caption.
        p.setFont(ShownFont());
        const int h = align_ == AlignCenter ? Qt::AlignHCenter : align_ == AlignRight ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(r, h | kLabelFlags, caption_);
    };
    w_->setFont(makeFont(QStringLiteral("MS Sans Serif"), 9));
}
// The widget's font stays as it was set, and Font() returns that; only the painted text shrinks.
QFont Label::ShownFont() const { return fitted(w_->font(), w_->size(), kLabelFlags, caption_); }
void Label::setCaption(const QString& c) { caption_ = c; w_->update(); }
void Label::setForeColor(QRgb c) { fore_ = c; w_->update(); }
void Label::setBackColor(QRgb c) { back_ = c; w_->update(); }
void Label::setOpaque(bool o) { opaque_ = o; w_->update(); }
void Label::setBorderStyle(int b) { border_ = b; w_->update(); }
void Label::setAlignment(int a) { align_ = a; w_->update(); }
QFont Label::Font() const { return w_->font(); }
void Label::setFont(const QFont& f) { w_->setFont(f); w_->update(); }

// ---- ImageBox
ImageBox::ImageBox() : Control(new ControlWidget(this)) {
    cw(w_)->paint = [this](QPainter& p) {
        if (!picture_.isNull()) {
            // Stretched, the picture fills the widget; otherwise it is drawn at its own size from
            // the top left.
            if (stretch_)
                p.drawImage(QRect(0, 0, w_->width(), w_->height()), picture_);
            else
                p.drawImage(0, 0, picture_);
        }
        if (border_) {
            p.setPen(QColor(0, 0, 0));
            p.drawRect(0, 0, w_->width() - 1, w_->height() - 1);
        }
    };
}
void ImageBox::setPicture(const QImage& pic) {
    picture_ = pic;
    if (!stretch_ && !pic.isNull()) {
        // An unstretched image control takes its picture's size.
        width_ = toTwips(pic.width());
        height_ = toTwips(pic.height());
        geometryChanged();
    }
    w_->update();
}
void ImageBox::setStretch(bool s) { stretch_ = s; w_->update(); }
void ImageBox::setBorderStyle(int b) { border_ = b; w_->update(); }

// ---- Shape
Shape::Shape() : Control(new ControlWidget(this)) {
    // Transparent for mouse events, so clicks reach the controls beneath the shape.
    w_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cw(w_)->paint = [this](QPainter& p) {
        QPen pen{QColor(color_)};
        pen.setWidth(width_px_);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        // A pen is centred on the edge. Moving in by half the width and shrinking by the whole
        // width keeps the stroke inside the widget: a 4 px pen in a 100x50 widget draws at (2, 2)
        // with size 96x46.
        const int half = width_px_ / 2;
        p.drawRect(half, half, w_->width() - width_px_, w_->height() - width_px_);
    };
}
void Shape::setBorderColor(QRgb c) { color_ = c; w_->update(); }
// A border is never thinner than 1 px.
void Shape::setBorderWidth(int px) { width_px_ = std::max(1, px); w_->update(); }

// ---- LineControl
LineControl::LineControl() : Control(new ControlWidget(this)) {
    w_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cw(w_)->paint = [this](QPainter& p) {
        p.setPen(QColor(color_));
        // The end points are in form twips; subtracting the box's top-left corner gives pixels
        // local to the widget.
        const int ox = toPixels(std::min(x1_, x2_)), oy = toPixels(std::min(y1_, y2_));
        p.drawLine(toPixels(x1_) - ox, toPixels(y1_) - oy, toPixels(x2_) - ox, toPixels(y2_) - oy);
    };
}
void LineControl::setPoints(int x1, int y1, int x2, int y2) {
    x1_ = x1; y1_ = y1; x2_ = x2; y2_ = y2;
    // The box spans both ends plus one pixel, so a horizontal or vertical line still gets a height
    // or width of one pixel.
    Move(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + TwipsPerPixel, std::abs(y2 - y1) + TwipsPerPixel);
}
void LineControl::setBorderColor(QRgb c) { color_ = c; w_->update(); }

// ---- CheckBox
CheckBox::CheckBox() : Control(new ControlWidget(this)) {
    cw(w_)->paint = [this](QPainter& p) {
        // The box side is at most 13 px and one pixel less than the widget's smaller side.
        const int s = std::min(13, std::min(w_->width(), w_->height()) - 1);
        const QRect box(0, (w_->height() - s) / 2, s, s);
        p.fillRect(box, enabled_ ? Qt::white : QColor(220, 220, 220));
        p.setPen(QColor(90, 90, 90));
        p.drawRect(box);
        // Only the value 1 draws the tick; any other value shows an empty box.
        if (value_ == 1) {
            QPen pen(QColor(30, 30, 30));
            pen.setWidth(2);
            p.setPen(pen);
            p.drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
            p.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2, box.top() + 3);
        }
        if (!caption_.isEmpty()) {
            p.setPen(QColor(enabled_ ? qRgb(0, 0, 0) : qRgb(128, 128, 128)));
            p.setFont(w_->font());
            p.drawText(QRect(s + 5, 0, w_->width() - s - 5, w_->height()), Qt::AlignLeft | Qt::AlignVCenter, caption_);
        }
    };
    w_->setFont(makeFont(QStringLiteral("宋体"), 9));
}
void CheckBox::setCaption(const QString& c) {
    caption_ = c;
    w_->update();
}
// A click toggles the value, and Click runs from setValue, so it runs only when the value actually
// changes.
void CheckBox::fireClick() {
    if (enabled_)
        setValue(value_ == 1 ? 0 : 1);
}
// Setting the same value does nothing. A change made from code runs Click just as a user's change
// does.
void CheckBox::setValue(int v) {
    if (v == value_)
        return;
    value_ = v;
    w_->update();
    if (Click)
        Click();
}

// ---- ListBox
ListBox::ListBox() : Control(new QListWidget) {
    auto* list = static_cast<QListWidget*>(w_.data());
    list->setFrameShape(QFrame::Box);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every entry one line high, so the fitted font decides how many rows fit.
    list->setUniformItemSizes(true);
    // font_ keeps the requested font; the list itself carries the fitted one.
    font_ = list->font();
    new ListClicks(list, index_, *this);
}
void ListBox::refill() {
    auto* list = static_cast<QListWidget*>(w_.data());
    // Blocked, so rebuilding and reselecting run no Click.
    QSignalBlocker block(list);
    list->clear();
    list->addItems(items_);
    if (index_ >= 0)
        list->setCurrentRow(index_);
    fitFont();
}
QFont ListBox::ShownFont() const { return w_->font(); }
// Steps pixel sizes from the requested one down to MinFitPixels, applying each to the list. It
// stops at the first size where the widest entry plus the margins fits the inner width, less the
// scroll bar when not every row fits the height. Example: with an inner width of 100, a 16 px bar
// and overflowing rows, a widest entry of 90 at 12 px fails against 84, so 11 px is tried. If no
// size fits, the list stays at MinFitPixels.
void ListBox::fitFont() {
    auto* list = static_cast<QListWidget*>(w_.data());
    const int frame = 2 * list->frameWidth();
    const int width = toPixels(width_) - frame, height = toPixels(height_) - frame;
    const int set = font_.pixelSize() > 0 ? font_.pixelSize() : QFontInfo(font_).pixelSize();
    const int bar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // An entry's text sits inside the item's margins, a few pixels each side.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    QFont f = font_;
    for (int px = set; px >= MinFitPixels; --px) {
        f.setPixelSize(px);
        list->setFont(f);
        const QFontMetrics fm(f);
        int widest = 0;
        for (const QString& item : items_)
            widest = std::max(widest, fm.horizontalAdvance(item));
        // Uniform item sizes make row 0's height stand for every row.
        const int row = list->count() > 0 ? list->sizeHintForRow(0) : fm.height();
        const bool scrolls = items_.size() * row > height;
        if (widest + margins <= width - (scrolls ? bar : 0))
            break;
    }
}
void ListBox::geometryChanged() {
    Control::geometryChanged();
    // Refits after every change of size.
    fitFont();
}
void ListBox::AddItem(const QString& item) {
    items_ << item;
    // Appending adds the item without rebuilding, so the current selection stays.
    static_cast<QListWidget*>(w_.data())->addItem(item);
    fitFont();
}
void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= items_.size())
        return;
    items_.removeAt(index);
    // Removing the chosen entry clears the choice, and a choice below it moves up: with index_ 4,
    // removing entry 2 leaves 3.
    if (index_ == index)
        index_ = -1;
    else if (index_ > index)
        --index_;
    refill();
}
void ListBox::setList(int index, const QString& item) {
    if (index < 0 || index >= items_.size())
        return;
    items_[index] = item;
    // The text is changed in place, so the selection is untouched.
    if (QListWidgetItem* row = static_cast<QListWidget*>(w_.data())->item(index))
        row->setText(item);
    fitFont();
}
void ListBox::Clear() {
    items_.clear();
    index_ = -1;
    refill();
}
void ListBox::setListIndex(int i) { selectRow(w_.data(), index_, items_.size(), i, Click); }
void ListBox::setText(const QString& t) {
    // Selects the first entry equal to the text; an unknown text leaves the selection as it is.
    const int i = items_.indexOf(t);
    if (i >= 0)
        setListIndex(i);
}
void ListBox::setBackColor(QRgb c) {
    QPalette pal = w_->palette();
    // The Base role colours the background behind the entries.
    pal.setColor(QPalette::Base, QColor(c));
    w_->setPalette(pal);
}
void ListBox::setFont(const QFont& f) {
    font_ = f;
    fitFont();
}

// ---- ComboBox
ComboBox::ComboBox() : Control(new QComboBox) {
    // An editable box can hold typed text that matches no entry.
    box()->setEditable(true);
    // activated is emitted for the user's picks only; changes made from code run Click themselves
    // in setListIndex.
    QObject::connect(box(), QOverload<int>::of(&QComboBox::activated), box(), [this](int) { fireClick(); });
}
QComboBox* ComboBox::box() const { return static_cast<QComboBox*>(w_.data()); }
// Each added entry leaves no current item and runs no Click.
void ComboBox::AddItem(const QString& item) { QSignalBlocker b(box()); box()->addItem(item); box()->setCurrentIndex(-1); }
void ComboBox::Clear() { QSignalBlocker b(box()); box()->clear(); }
int ComboBox::ListCount() const { return box()->count(); }
QString ComboBox::List(int index) const { return box()->itemText(index); }
// Derived from the text: -1 when the typed text matches no entry, and the first match when entries
// repeat.
int ComboBox::ListIndex() const { return box()->findText(box()->currentText()); }
void ComboBox::setListIndex(int i) {
    {
        QSignalBlocker b(box());
        box()->setCurrentIndex(i);
    }
    // An index of -1 clears the choice without running Click.
    if (i >= 0 && Click)
        Click();
}
QString ComboBox::Text() const { return box()->currentText(); }
void ComboBox::setText(const QString& t) { QSignalBlocker b(box()); box()->setEditText(t); }

// ---- CommandButton
CommandButton::CommandButton() : Control(new QPushButton) {
    auto* b = static_cast<QPushButton*>(w_.data());
    // This goes through fireClick, so a disabled button runs no Click.
    QObject::connect(b, &QPushButton::clicked, b, [this] { fireClick(); });
}
QString CommandButton::Caption() const { return static_cast<QPushButton*>(w_.data())->text(); }
void CommandButton::setCaption(const QString& c) { static_cast<QPushButton*>(w_.data())->setText(c); }

// ---- TextBox
TextBox::TextBox() : Control(new QLineEdit) {
    auto* e = static_cast<QLineEdit*>(w_.data());
    // QLineEdit emits textChanged for changes made from code too, so setText also runs Change.
    QObject::connect(e, &QLineEdit::textChanged, e, [this] { if (Change) Change(); });
}
QString TextBox::Text() const { return static_cast<QLineEdit*>(w_.data())->text(); }
void TextBox::setText(const QString& t) { static_cast<QLineEdit*>(w_.data())->setText(t); }
void TextBox::setBackColor(QRgb c) {
    back_ = c;
    QPalette pal = w_->palette();
    pal.setColor(QPalette::Base, QColor(c));
    w_->setPalette(pal);
}

// ---- HScrollBar
HScrollBar::HScrollBar() : Control(new QScrollBar(Qt::Horizontal)) {
    auto* bar = static_cast<QScrollBar*>(w_.data());
    sync();
    // The user's moves go through setValue, so Change runs once for each distinct value.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int v) { setValue(v); });
}
void HScrollBar::sync() {
    auto* bar = static_cast<QScrollBar*>(w_.data());
    // Signals are blocked, so pushing the range and value back to the bar does not re-enter
    // setValue.
    QSignalBlocker block(bar);
    bar->setRange(min_, max_);
    bar->setValue(value_);
}
void HScrollBar::setMin(int v) {
    min_ = v;
    // Raising the minimum above the maximum drags the maximum along. Example: with 0..10 and a
    // value of 5, setMin(20) gives 20..20 and then setValue(20) runs Change.
    if (max_ < min_)
        max_ = min_;
    sync();
    if (value_ < min_)
        setValue(min_);
}
void HScrollBar::setMax(int v) {
    max_ = v;
    if (min_ > max_)
        min_ = max_;
    sync();
    if (value_ > max_)
        setValue(max_);
}
void HScrollBar::setValue(int v) {
    // The value is kept in range; an unchanged value runs no Change.
    v = std::clamp(v, min_, max_);
    if (v == value_)
        return;
    value_ = v;
    sync();
    if (Change)
        Change();
}

// ---- FileListBox
FileListBox::FileListBox() : Control(new QListWidget) {
    auto* list = static_cast<QListWidget*>(w_.data());
    list->setFrameShape(QFrame::Box);
    new ListClicks(list, index_, *this);
}
void FileListBox::setPath(const QString& folder) {
    path_ = folder;
    Refresh();
}
void FileListBox::setPattern(const QString& pattern) {
    pattern_ = pattern;
    Refresh();
}
void FileListBox::Refresh() {
    QList<QRegularExpression> patterns;
    // "*.jpg;*.png" gives two case-insensitive wildcards that must match the whole name, and a
    // name is listed when any of them matches. An empty pattern gives no wildcards and so no
    // names.
    for (const QString& p : pattern_.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "*.*" matches names without a dot as well.
        const QString one = p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed();
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(one),
                                       QRegularExpression::CaseInsensitiveOption);
    }
    names_.clear();
    // With no folder set, the list stays empty.
    if (!path_.isEmpty()) {
        for (const QString& name : sys::AppFolder::files(path_)) {
            for (const QRegularExpression& re : patterns) {
                if (re.match(name).hasMatch()) {
                    names_ << name;
                    break;
                }
            }
        }
    }
    // A refresh clears the selection without running Click.
    index_ = -1;
    refill();
}
void FileListBox::refill() {
    auto* list = static_cast<QListWidget*>(w_.data());
    QSignalBlocker block(list);
    list->clear();
    // Refilling does not restore any selection.
    list->addItems(names_);
}
void FileListBox::setListIndex(int i) { selectRow(w_.data(), index_, names_.size(), i, Click); }

// ---- AniGif
AniGif::AniGif() : Control(new MovieLabel(this)) {}
AniGif::~AniGif() {
    // Detaches the label before the movie member is destroyed. w_ may already be null if the
    // widget went with its window.
    if (w_)
        static_cast<MovieLabel*>(w_.data())->showMovie(nullptr);
}
bool AniGif::LoadFile(const QString& path) {
    const QString real = sys::AppFolder::resolve(path);
    // A missing file or an invalid movie returns false and leaves the current animation showing.
    if (!sys::AppFolder::isFile(real))
        return false;
    auto movie = std::make_unique<QMovie>(real);
    if (!movie->isValid())
        return false;
    // Frames are decoded once and kept: the animation loops for as long as it is shown.
    movie->setCacheMode(QMovie::CacheAll);
    auto* label = static_cast<MovieLabel*>(w_.data());
    // Frame 0 is loaded at once, so the control can take its size before Play.
    movie->jumpToFrame(0);
    label->showMovie(movie.get());
    const QSize size = movie->currentImage().size();
    if (!size.isEmpty()) {
        width_ = toTwips(size.width());
        height_ = toTwips(size.height());
        geometryChanged();
    }
    // Any previous movie is destroyed only here, after the label has been switched to the new one.
    movie_ = std::move(movie);
    file_ = real;
    return true;
}
void AniGif::Play() {
    if (movie_)
        movie_->start();
}
bool AniGif::Playing() const { return movie_ && movie_->state() == QMovie::Running; }

// ---- Timer
Timer::Timer() : timer_(std::make_unique<QTimer>()) {
    // The connection's context is the timer itself, so the connection ends with it.
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { if (Tick) Tick(); });
}
Timer::~Timer() = default;
void Timer::setInterval(int ms) { interval_ = ms; apply(); }
void Timer::setEnabled(bool e) { enabled_ = e; apply(); }
bool Timer::Running() const { return timer_->isActive(); }
// Both an enabled timer and a positive interval are needed. Changing either while running restarts
// the countdown from zero, because QTimer::start restarts it.
void Timer::apply() {
    // Interval 0 means off, not "as fast as possible".
    if (enabled_ && interval_ > 0)
        timer_->start(interval_);
    else
        timer_->stop();
}

} // namespace forms
