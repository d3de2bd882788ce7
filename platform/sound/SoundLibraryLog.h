#pragma once
// The sound libraries print on their own: ALSA its configuration errors ("ALSA lib confmisc.c
// ... Unknown PCM default"), libjack that no server runs ("Cannot connect to server socket",
// "jack server is not running or cannot be started"), each time PortAudio or FluidSynth probes
// them. On a machine without sound that is dozens of lines on every start that are not the
// program's. They go into the program's logging category at debug level instead, text kept:
//   QT_LOGGING_RULES="player.*.debug=true"   (or "zu.*.debug=true")
// What the program makes of a failure is said once, in its own words (warnNoSoundDevice), and
// so is the device it did open (noteSoundDevice): a report tells which of the two happened.
//
// Threads: the handlers are process-wide and may run on any thread (PortAudio's and
// FluidSynth's sound threads too); the category is held in an atomic and categories live for
// the whole process, so nothing here needs a lock.
#include <QLoggingCategory>
#include <QString>

namespace sound {

// Routes ALSA's error handler and libjack's error and info functions into `category`, as
// debug lines. Call at the top of main, before anything initialises PortAudio or FluidSynth;
// the last call wins. (PortAudio's JACK host may install its own error function once it has
// reached a server; libjack's later messages then stay with PortAudio and print nothing.)
void routeSoundLibraryLog(const QLoggingCategory& category);

// One message of another sound library (FluidSynth's log, for one) into the same category:
// a debug line "<library>: <text>", or a warning when `serious`. Nothing before the routing.
void libraryMessage(const char* library, const char* text, bool serious = false);

// Says, once per process, as a warning in `category`, that no sound device could be opened
// and what the program does instead (`consequence`, e.g. "playing without sound"). Later calls
// say nothing (the caller's own debug line tells each attempt), so a program that tries per
// medium or per track says it once. Returns whether this call gave the warning.
bool warnNoSoundDevice(const QLoggingCategory& category, const char* consequence);

// Says, once per process, as an info line in `category`, which sound device was opened
// ("Sound device opened: <device>"). Later calls say nothing. Returns whether this call said it.
bool noteSoundDevice(const QLoggingCategory& category, const QString& device);

} // namespace sound
