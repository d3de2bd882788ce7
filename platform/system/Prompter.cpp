/*
 * Maps the album program's numeric button-and-icon codes onto a modal QMessageBox, and runs a
 * QInputDialog for text. Both are parented to a window that may already have closed.
 */
#include "Prompter.h"

#include <QInputDialog>
#include <QMessageBox>

namespace sys {

int QtPrompter::msgBox(const QString& text, int buttons, const QString& title) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Bits 0x70 carry the icon and the low three bits carry the buttons. For example, 36 is
    // Question (32) with YesNo (4).
    switch (buttons & 0x70) {
    case Critical: icon = QMessageBox::Critical; break;
    case Question: icon = QMessageBox::Question; break;
    case Exclamation: icon = QMessageBox::Warning; break;
    case Information: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent_);
    switch (buttons & 7) {
    case OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return Ok;
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    // Any other result, such as closing the box without a button, counts as Ok for an Ok-only box
    // and as Cancel for the rest.
    default: return (buttons & 7) == OkOnly ? Ok : Cancel;
    }
}

std::optional<QString> QtPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

} // namespace sys
