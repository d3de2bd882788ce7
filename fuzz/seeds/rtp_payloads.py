#!/usr/bin/python3
"""Captures the RTP packets the ffmpeg CLI sends on loopback (MP4V-ES video, mpeg4-generic AAC
with one and with several access units per packet, MP4A-LATM) and writes their payloads as
seeds of the rtpunpack and netsource targets (see fuzz/rtpunpack.cpp, fuzz/netsource.cpp).
Usage: rtp_payloads.py CLIP.mp4 RTPUNPACK_DIR NETSOURCE_DIR"""
import os
import select
import socket
import struct
import subprocess
import sys

clip, unpack_dir, net_dir = sys.argv[1:4]
GENERIC_FMTP = b"profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3"


def capture(args, count):
    """Runs ffmpeg with `count` rtp outputs on free ports; returns packets per output."""
    socks = []
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        s.bind(("127.0.0.1", 0))
        socks.append(s)
    ports = [s.getsockname()[1] for s in socks]
    cmd = ["ffmpeg", "-loglevel", "error", "-nostdin", "-re", "-i", clip]
    for i, a in enumerate(args):
        cmd += a + ["-f", "rtp", "rtp://127.0.0.1:%d?rtcpport=%d" % (ports[i], ports[i] + 1)]
    proc = subprocess.Popen(cmd)
    packets = [[] for _ in socks]
    while True:
        ready, _, _ = select.select(socks, [], [], 0.5)
        for s in ready:
            packets[socks.index(s)].append(s.recv(65536))
        if not ready and proc.poll() is not None:
            break
    for s in socks:
        s.close()
    return packets


def split(packet):
    """(marker, timestamp, payload) of an RTP packet, CSRCs, extension and padding removed."""
    b0, b1, _, ts = struct.unpack("!BBHI", packet[:8])
    off = 12 + 4 * (b0 & 0x0F)
    if b0 & 0x10:
        off += 4 + 4 * struct.unpack("!H", packet[off + 2:off + 4])[0]
    end = len(packet) - (packet[-1] if b0 & 0x20 else 0)
    return bool(b1 & 0x80), ts, packet[off:end]


def frames(packets):
    """Payloads of one timestamp joined, as the session assembles them."""
    out, cur, cur_ts = [], b"", None
    for p in packets:
        marker, ts, payload = split(p)
        if cur_ts is not None and ts != cur_ts and cur:
            out.append((cur_ts, cur))
            cur = b""
        cur_ts = ts
        cur += payload
        if marker:
            out.append((ts, cur))
            cur, cur_ts = b"", None
    if cur:
        out.append((cur_ts, cur))
    return out


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


video, generic = capture([["-map", "0:v", "-c:v", "mpeg4", "-g", "10"],
                          ["-map", "0:a", "-c:a", "copy"]], 2)
single, latm = capture([["-map", "0:a", "-c:a", "copy", "-max_delay", "0"],
                        ["-map", "0:a", "-c:a", "copy", "-rtpflags", "latm"]], 2)
vframes = frames(video)
assert vframes and generic and latm and single, "ffmpeg sent nothing"

# rtpunpack: mode byte, then (mode 0) the fmtp line and the payload, (1) LATM, (2) a video frame.
for i, p in enumerate(generic[:3]):
    write(os.path.join(unpack_dir, "ffmpeg_generic_%d.bin" % i), b"\0" + GENERIC_FMTP + b"\n" + split(p)[2])
write(os.path.join(unpack_dir, "ffmpeg_generic_single.bin"), b"\0" + GENERIC_FMTP + b"\n" + split(single[0])[2])
for i, p in enumerate(latm[:3]):
    write(os.path.join(unpack_dir, "ffmpeg_latm_%d.bin" % i), b"\1" + split(p)[2])
for i in (0, 1, 2):
    write(os.path.join(unpack_dir, "ffmpeg_mp4v_frame_%d.bin" % i), b"\2" + vframes[i][1])
write(os.path.join(unpack_dir, "ffmpeg_mp4v_three_frames.bin"), b"\2" + b"".join(f for _, f in vframes[3:6]))


def record(audio, discontinuity, step, payload):
    payload = payload[:65535]
    return bytes([(1 if audio else 0) | (2 if discontinuity else 0), step & 0xFF]) + \
        struct.pack("!H", len(payload)) + payload


# netsource: first byte (bit 0 LATM, bits 1-2 output format), then records.
def stream(first, audio_packets, nvideo, format_bits):
    out = bytes([first | (format_bits << 1)])
    a = [split(p)[2] for p in audio_packets]
    for i, (_, f) in enumerate(vframes[:nvideo]):
        out += record(False, False, 10, f)
        if i < len(a):
            out += record(True, False, 16, a[i])
    return out


write(os.path.join(net_dir, "ffmpeg_generic_i420.bin"), stream(0, generic, 12, 0))
write(os.path.join(net_dir, "ffmpeg_generic_single_yuy2.bin"), stream(0, single, 6, 1))
write(os.path.join(net_dir, "ffmpeg_latm_rgb24.bin"), stream(1, latm, 12, 2))
write(os.path.join(net_dir, "ffmpeg_latm_rgb32.bin"), stream(1, latm, 4, 3))
lost = stream(0, generic, 6, 0)
write(os.path.join(net_dir, "ffmpeg_generic_loss.bin"),
      lost[:1] + record(False, True, 10, vframes[6][1]) + lost[1:])
