/*
 * Collects the messages of ALSA, libjack and other sound libraries into one Qt logging category,
 * and gives the two once-per-process device messages. routeSoundLibraryLog stores the category
 * pointer, and every handler reads it through category(); until then lcPlatform is used. Each
 * message passes through emitLine, which strips it, prefixes the library name and picks the level.
 */
#include "platform/sound/SoundLibraryLog.h"

#include "platform/log/Log.h"

#include <QByteArray>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace sound {
namespace {

std::atomic<const QLoggingCategory*> routedCategory{nullptr};
std::atomic<bool> warnedNoDevice{false};
std::atomic<bool> notedDevice{false};

const QLoggingCategory& category()
{
    const QLoggingCategory* c = routedCategory.load(std::memory_order_acquire);
    return c ? *c : lcPlatform();
}

void emitLine(const char* library, QByteArray text, bool serious)
{
    // Library texts usually end in a newline, which Qt adds again; a text made only of newlines
    // prints nothing.
    while (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    const QLoggingCategory& c = category();
    text.prepend(QByteArray(library) + ": ");
    if (serious)
        qCWarning(c).noquote() << text;
    else
        qCDebug(c).noquote() << text;
}

// The same text as ALSA's own handler prints, so a debug log reads like the library's output.
void alsaHandler(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    // Checked before formatting, so a disabled category costs no vsnprintf. Longer messages are
    // cut to 1023 characters.
    if (!category().isDebugEnabled())
        return;
    char message[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    QByteArray text = QByteArray("ALSA lib ") + (file ? file : "?") + ':' + QByteArray::number(line) + ":(" +
                      (function ? function : "?") + ") " + message;
    if (err)
        text += QByteArray(": ") + snd_strerror(err);
    emitLine("alsa", std::move(text), false);
}

// libjack's errors and its notes alike: it prints the first to stderr, the second to stdout.
void jackMessage(const char* text)
{
    if (!category().isDebugEnabled())
        return;
    emitLine("jack", QByteArray(text ? text : ""), false);
}

} // namespace

void routeSoundLibraryLog(const QLoggingCategory& c)
{
    routedCategory.store(&c, std::memory_order_release);
    snd_lib_error_set_handler(alsaHandler);
    jack_set_error_function(jackMessage);
    jack_set_info_function(jackMessage);
}

void libraryMessage(const char* library, const char* text, bool serious)
{
    if (!serious && !category().isDebugEnabled())
        return;
    // Serious messages always go out, as warnings, even when debug output is off.
    emitLine(library, QByteArray(text ? text : ""), serious);
}

bool warnNoSoundDevice(const QLoggingCategory& c, const char* consequence)
{
    // The exchange lets exactly one call, on any thread, see false and give the warning.
    if (warnedNoDevice.exchange(true, std::memory_order_acq_rel))
        return false;
    qCWarning(c).noquote() << "No sound device could be opened:" << consequence;
    return true;
}

bool noteSoundDevice(const QLoggingCategory& c, const QString& device)
{
    // Uses a separate flag from the warning, so a process may report both.
    if (notedDevice.exchange(true, std::memory_order_acq_rel))
        return false;
    qCInfo(c).noquote() << "Sound device opened:" << device;
    return true;
}

} // namespace sound
