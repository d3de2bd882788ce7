#pragma once
// One Qt logging category per area. Failures that a program passes over on purpose (the album's
// quiet style, a player call that returns false) still leave a debug line here, so that a
// user's report can be diagnosed. Debug lines are off unless asked for:
//   QT_LOGGING_RULES="zu.*.debug=true;player.*.debug=true"
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAlbum)    // zu.album: main window, album store, slideshow, music
Q_DECLARE_LOGGING_CATEGORY(lcExport)   // zu.export: export window, AVI writing, batch
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // zu.platform: files, settings, network transfer, forms
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)   // player.app: the player's windows and controller
Q_DECLARE_LOGGING_CATEGORY(lcMedia)    // player.media: sources, decoders, audio output, engine
Q_DECLARE_LOGGING_CATEGORY(lcNet)      // player.net: RTSP, SDP, RTP
Q_DECLARE_LOGGING_CATEGORY(lcRender)   // player.render: video renderers

namespace zulog {

// Sends FFmpeg's log (libavformat, libavcodec, ...) into `category` instead of stderr:
// errors and warnings as warnings, the rest as debug lines. Process-wide; the last call wins.
void routeFfmpegLog(const QLoggingCategory& category);

// Routes FFmpeg's log into player.media unless a program has chosen a category already.
// The media libraries call it when they first open something.
void routeFfmpegLogByDefault();

}  // namespace zulog
