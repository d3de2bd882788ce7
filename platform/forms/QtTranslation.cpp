/*
 * Installs Qt's own translation catalogue for one language into the application. It keeps the
 * translator object alive for as long as Qt holds it, and removes it before a replacement and on
 * destruction.
 */
#include "QtTranslation.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace forms {

QtTranslation::QtTranslation() = default;

QtTranslation::~QtTranslation() {
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
}

bool QtTranslation::load(const QString& language) {
    // Asking again for the language already installed reloads nothing. An empty request when
    // nothing is installed also returns here.
    if (language == language_ && (translator_ || language.isEmpty()))
        return translator_ != nullptr;
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    // From here on, any failure leaves nothing installed and the language empty, so Qt falls back
    // to English.
    language_.clear();
    if (language.isEmpty())
        return false;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_") + language, folder)) {
        qCDebug(lcPlatform) << "no Qt translation for" << language << "in" << folder;
        return false;
    }
    // The translator is installed before ownership moves, and removed before it is destroyed,
    // because Qt keeps only the pointer.
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    language_ = language;
    return true;
}

} // namespace forms
