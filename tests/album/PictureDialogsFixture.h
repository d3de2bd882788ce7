#pragma once
#include "MenuFixture.h"

#include "album/Form2.h"
#include "album/Form3.h"
#include "album/Form3_1.h"

#include <QFile>

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Closes a window as its close button does.
inline void closeLikeUser(forms::Form& f) { f.window()->close(); }
