#pragma once
#include <QString>
#include <memory>

class QTranslator;

namespace forms {

// Qt's own texts (the file dialog, message box and dialog buttons) in one language: Qt's
// catalogue qtbase_<language>.qm from Qt's translations folder, installed in the application.
// Loading another language replaces the one before; a language Qt has no catalogue for, or an
// empty one, leaves Qt's English. GUI thread only.
class QtTranslation {
public:
    QtTranslation();
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    // "zh_CN"; true when a catalogue for it is now installed.
    bool load(const QString& language);
    // The installed catalogue's language, or empty.
    QString language() const { return language_; }

private:
    std::unique_ptr<QTranslator> translator_;
    QString language_;
};

} // namespace forms
