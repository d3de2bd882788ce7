#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace sys {

// Message and input boxes. Return values follow the album program's constants.
class Prompter {
public:
    // The icon travels in the same value, added to the buttons.
    enum Buttons {
        OkOnly = 0, OkCancel = 1, YesNoCancel = 3, YesNo = 4,
        Critical = 16, Question = 32, Exclamation = 48, Information = 64
    };
    enum Result { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
    virtual ~Prompter() = default;
    virtual int msgBox(const QString& text, int buttons, const QString& title) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
};

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    int msgBox(const QString& text, int buttons, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;

private:
    // The boxes' owner window; a window that has gone leaves the boxes without one.
    QPointer<QWidget> parent_;
};

} // namespace sys
