#!/usr/bin/python3
# RTSP server for the real-peer tests: serves one MP4 file (MPEG-4 video and AAC) under
# /generic (AAC as mpeg4-generic) and /latm (AAC as MP4A-LATM) on an ephemeral loopback
# port, prints the port, then the line "media" for every stream it sets up for a client, and
# runs until stdin closes or it is terminated. Video has payload type 96; audio has the
# second argument's (97 when none is given; 96 makes both media share one, as VLC does).
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def factory(path, audio_payloader, audio_pt):
    f = GstRtspServer.RTSPMediaFactory()
    f.set_launch(
        "( filesrc location=%s ! qtdemux name=d "
        "d.video_0 ! queue ! mpeg4videoparse ! rtpmp4vpay name=pay0 pt=96 config-interval=1 "
        "d.audio_0 ! queue ! aacparse ! %s name=pay1 pt=%d )" % (path, audio_payloader, audio_pt)
    )
    f.set_shared(False)
    f.connect("media-configure", lambda *a: print("media", flush=True))
    return f


def main():
    Gst.init(None)
    path = sys.argv[1]
    audio_pt = int(sys.argv[2]) if len(sys.argv) > 2 else 97
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    mounts = server.get_mount_points()
    mounts.add_factory("/generic", factory(path, "rtpmp4gpay", audio_pt))
    mounts.add_factory("/latm", factory(path, "rtpmp4apay", audio_pt))
    server.attach(None)
    loop = GLib.MainLoop()
    GLib.io_add_watch(0, GLib.IO_HUP | GLib.IO_IN, lambda *a: loop.quit() or False)
    print(server.get_bound_port(), flush=True)
    loop.run()


if __name__ == "__main__":
    main()
