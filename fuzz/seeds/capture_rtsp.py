#!/usr/bin/python3
"""Captures real seeds from the GStreamer RTSP server of the player's tests: the replies to
DESCRIBE, SETUP, PLAY and TEARDOWN (raw bytes), the SDP of each mount, and the first RTP and
RTCP datagrams of each stream. Usage: capture_rtsp.py CLIP.mp4 OUTDIR"""
import os
import socket
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
server_py = os.path.join(here, "..", "..", "tests", "player", "net", "rtsp_server.py")
clip, out = sys.argv[1], sys.argv[2]
for d in ("rtsp", "sdp", "rtp", "rtcp"):
    os.makedirs(os.path.join(out, d), exist_ok=True)

server = subprocess.Popen(["/usr/bin/python3", server_py, clip], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
port = int(server.stdout.readline())


def reply(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        data += sock.recv(65536)
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    while len(body) < length:
        body += sock.recv(65536)
    return head + b"\r\n\r\n" + body[:length], body[:length]


def save(kind, name, data):
    with open(os.path.join(out, kind, name), "wb") as f:
        f.write(data)


try:
    for mount in ("generic", "latm"):
        url = "rtsp://127.0.0.1:%d/%s" % (port, mount)
        s = socket.create_connection(("127.0.0.1", port))
        cseq = [0]

        def req(method, u, extra=""):
            cseq[0] += 1
            s.sendall(("%s %s RTSP/1.0\r\nCSeq: %d\r\n%sUser-Agent: Cisco RTSP 1.0\r\n\r\n"
                       % (method, u, cseq[0], extra)).encode())
            return reply(s)

        raw, sdp = req("DESCRIBE", url, "Accept: application/sdp\r\n")
        save("rtsp", "%s_describe.txt" % mount, raw)
        save("sdp", "gst_%s.sdp" % mount, sdp)
        socks = []
        session = ""
        for n in range(2):
            rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            rtp.bind(("127.0.0.1", 0))
            p = rtp.getsockname()[1]
            rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                rtcp.bind(("127.0.0.1", p + 1))
            except OSError:
                rtcp.bind(("127.0.0.1", 0))
            socks.append((rtp, rtcp))
            extra = "Transport: RTP/AVP;unicast;client_port=%d-%d\r\n" % (p, p + 1)
            if session:
                extra += "Session: %s\r\n" % session
            raw, _ = req("SETUP", "%s/stream=%d" % (url, n), extra)
            save("rtsp", "%s_setup%d.txt" % (mount, n), raw)
            for line in raw.split(b"\r\n"):
                if line.lower().startswith(b"session:"):
                    session = line.split(b":", 1)[1].strip().split(b";")[0].decode()
        raw, _ = req("PLAY", url + "/", "Session: %s\r\nRange: npt=0.000-\r\n" % session)
        save("rtsp", "%s_play.txt" % mount, raw)
        deadline = time.time() + 6
        got = {}
        for n, (rtp, rtcp) in enumerate(socks):
            rtp.settimeout(0.2)
            rtcp.settimeout(0.2)
        while time.time() < deadline and len(got) < 12:
            for n, (rtp, rtcp) in enumerate(socks):
                for kind, sk, want in (("rtp", rtp, 4), ("rtcp", rtcp, 2)):
                    key = (kind, n)
                    if got.get(key, 0) >= want:
                        continue
                    try:
                        data = sk.recv(65536)
                    except socket.timeout:
                        continue
                    i = got.get(key, 0)
                    got[key] = i + 1
                    if got[key] == want:
                        got[(kind, n, "done")] = 1
                    save(kind, "%s_stream%d_%d.bin" % (mount, n, i), data)
        raw, _ = req("TEARDOWN", url + "/", "Session: %s\r\n" % session)
        save("rtsp", "%s_teardown.txt" % mount, raw)
        s.close()
finally:
    server.stdin.close()
    server.wait(timeout=10)
