#pragma once
#include "Control.h"

#include <QImage>
#include <QStringList>
#include <memory>

class QMovie;
class QTimer;
class QListWidget;
class QComboBox;
class QPushButton;
class QCheckBox;
class QLineEdit;

namespace forms {

// The smallest pixel size to which a label or list shrinks its font to show its whole text.
constexpr int MinFitPixels = 8;

// A caption with optional opaque background and border.
class Label : public Control {
public:
    enum { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
    Label();
    QString Caption() const { return caption_; }
    void setCaption(const QString& c);
    QRgb ForeColor() const { return fore_; }
    void setForeColor(QRgb c);
    QRgb BackColor() const { return back_; }
    void setBackColor(QRgb c);
    bool Opaque() const { return opaque_; }       // BackStyle 1
    void setOpaque(bool o);
    int BorderStyle() const { return border_; }
    void setBorderStyle(int b);
    int Alignment() const { return align_; }
    void setAlignment(int a);
    QFont Font() const;
    void setFont(const QFont& f);
    // The font the caption is drawn with: Font(), or a smaller pixel size of it where the
    // caption would be cut at Font() (our fonts run wider than the ones the forms were laid out
    // for), never below MinFitPixels.
    QFont ShownFont() const;

private:
    QString caption_;
    QRgb fore_ = qRgb(0, 0, 0), back_ = qRgb(240, 240, 240);
    bool opaque_ = false;
    int border_ = 0, align_ = AlignLeft;
};

// An image control: shows its picture at its own size, or stretched to the control.
class ImageBox : public Control {
public:
    ImageBox();
    const QImage& Picture() const { return picture_; }
    void setPicture(const QImage& pic);
    bool Stretch() const { return stretch_; }
    void setStretch(bool s);
    int BorderStyle() const { return border_; }
    void setBorderStyle(int b);

private:
    QImage picture_;
    bool stretch_ = false;
    int border_ = 0;
};

// A rectangle outline, as the shape control draws it.
class Shape : public Control {
public:
    Shape();
    QRgb BorderColor() const { return color_; }
    void setBorderColor(QRgb c);
    void setBorderWidth(int px);

private:
    QRgb color_ = qRgb(255, 0, 0);
    int width_px_ = 1;
};

// A line control; end points in twips relative to the form.
class LineControl : public Control {
public:
    LineControl();
    int X1() const { return x1_; }
    int Y1() const { return y1_; }
    int X2() const { return x2_; }
    int Y2() const { return y2_; }
    void setPoints(int x1, int y1, int x2, int y2);
    void setX2(int x2) { setPoints(x1_, y1_, x2, y2_); }
    void setBorderColor(QRgb c);

private:
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    QRgb color_ = qRgb(0, 0, 0);
};

// A check box whose Click runs on every change of Value, from the user or from code.
class CheckBox : public Control {
public:
    CheckBox();
    int Value() const { return value_; }
    // Setting another value runs Click; setting the same value runs nothing.
    void setValue(int v);
    // The user's click toggles between 0 and 1.
    void fireClick() override;
    // Text to the right of the box.
    QString Caption() const { return caption_; }
    void setCaption(const QString& c);

private:
    int value_ = 0;
    QString caption_;
};

// A list box; ListIndex -1 means no selection. Setting ListIndex or Text from code runs Click.
class ListBox : public Control {
public:
    ListBox();
    void AddItem(const QString& item);
    void RemoveItem(int index);
    void Clear();
    int ListCount() const { return items_.size(); }
    QString List(int index) const { return index >= 0 && index < items_.size() ? items_[index] : QString(); }
    // Replaces entry index (0-based); the selection stays where it was and nothing runs.
    void setList(int index, const QString& item);
    int ListIndex() const { return index_; }
    void setListIndex(int i);
    QString Text() const { return List(index_); }
    void setText(const QString& t);
    void setBackColor(QRgb c);
    QFont Font() const { return font_; }
    void setFont(const QFont& f);
    // The font the entries are drawn with: Font(), or a smaller pixel size of it at which the
    // widest entry fits beside the scroll bar (none when every entry fits in the height).
    QFont ShownFont() const;

protected:
    void geometryChanged() override;

private:
    void refill();
    void fitFont();
    QStringList items_;
    int index_ = -1;
    QFont font_;
};

// A drop-down combo box with an editable text.
class ComboBox : public Control {
public:
    ComboBox();
    void AddItem(const QString& item);
    void Clear();
    int ListCount() const;
    QString List(int index) const;
    int ListIndex() const;
    void setListIndex(int i);
    QString Text() const;
    void setText(const QString& t);

private:
    QComboBox* box() const;
};

class CommandButton : public Control {
public:
    CommandButton();
    QString Caption() const;
    void setCaption(const QString& c);
};

class TextBox : public Control {
public:
    TextBox();
    QString Text() const;
    void setText(const QString& t);
    QRgb BackColor() const { return back_; }
    void setBackColor(QRgb c);
    std::function<void()> Change;

private:
    QRgb back_ = qRgb(255, 255, 255);
};

// A horizontal scroll bar: Value between Min and Max; Change runs on every new value, from the
// user or from code.
class HScrollBar : public Control {
public:
    HScrollBar();
    int Min() const { return min_; }
    int Max() const { return max_; }
    void setMin(int v);
    void setMax(int v);
    int Value() const { return value_; }
    // Clamped to Min..Max; another value runs Change.
    void setValue(int v);
    std::function<void()> Change;

private:
    void sync();
    int min_ = 0, max_ = 32767, value_ = 0;
};

// A list of a folder's regular files whose names match Pattern ("*.bmp", or several joined by
// ";"), compared without regard to case, sorted by name. ListIndex -1 means no selection.
class FileListBox : public Control {
public:
    FileListBox();
    QString Path() const { return path_; }
    void setPath(const QString& folder);
    QString Pattern() const { return pattern_; }
    void setPattern(const QString& pattern);
    // Reads the folder again.
    void Refresh();
    int ListCount() const { return names_.size(); }
    QString List(int index) const { return index >= 0 && index < names_.size() ? names_[index] : QString(); }
    int ListIndex() const { return index_; }
    void setListIndex(int i);
    // The selected name, or empty.
    QString FileName() const { return List(index_); }

private:
    void refill();
    QString path_;
    QString pattern_ = QStringLiteral("*.*");
    QStringList names_;
    int index_ = -1;
};

// An animated-GIF control: loads a file and plays it.
class AniGif : public Control {
public:
    AniGif();
    ~AniGif() override;
    // False when the file cannot be read as an animation; the control keeps what it showed.
    bool LoadFile(const QString& path);
    void Play();
    QString FileName() const { return file_; }
    bool Playing() const;

private:
    std::unique_ptr<QMovie> movie_;
    QString file_;
};

// A timer: Interval in ms, 0 switches it off; Enabled as well.
class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    int Interval() const { return interval_; }
    void setInterval(int ms);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool Running() const;
    std::function<void()> Tick;

private:
    void apply();
    std::unique_ptr<QTimer> timer_;
    int interval_ = 0;
    bool enabled_ = true;
};

} // namespace forms
