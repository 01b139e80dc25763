#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets that read records and text (the JPEG seeds come
from make_jpeg_seeds). Usage: make_seeds.py <fuzz/corpus>"""
import os
import struct
import sys

out = sys.argv[1]


def put(target, name, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


# Control link: datagrams, each behind a 16-bit length.
def board_dgram(payload, seq=0, version=120, com_stat=1, wlink=50):
    h = bytearray(32)
    h[0] = 0x40
    h[1] = version
    struct.pack_into("<H", h, 2, len(payload))
    h[4] = com_stat
    h[5] = seq
    h[7] = wlink
    struct.pack_into("<II", h, 16, 1000, 5)
    return bytes(h) + payload


def framed(*dgrams):
    return b"".join(struct.pack("<H", len(d)) + d for d in dgrams)


def msg(kind, ch, body):
    return bytes([0x02, 0x00, kind, ch]) + body


sensor = msg(0x11, 0, bytes(range(148)))
put("ctrl_packet", "sensor", framed(board_dgram(sensor)))
put("ctrl_packet", "keepalive", framed(board_dgram(b"\x00" * 6, seq=1), board_dgram(b"", seq=2)))
put("ctrl_packet", "can", framed(board_dgram(msg(0x21, 1, bytes([1, 7, 8, 0, 0, 0]) + bytes(range(8))))))
put("ctrl_packet", "i2c", framed(board_dgram(msg(0x53, 2, bytes([4, 0x50]) + b"abcd"))))
put("ctrl_packet", "pi", framed(board_dgram(msg(0x81, 3, bytes(range(32))))))
put("ctrl_packet", "response", framed(board_dgram(msg(0x30, 0, b"ok"))))
put("ctrl_packet", "sequence", framed(*[board_dgram(sensor, seq=s) for s in (0, 1, 5, 4, 254, 255, 0)]))
put("ctrl_packet", "invalid", framed(b"\x40\x77" + bytes(30), board_dgram(b"xyz")[:-1], b"\x41" + bytes(40)))


# Video link: steps; 0x00 then a 16-bit length and the datagram, or a reader step byte.
def vpacket(flags, seq, payload, camera=0, stamp=1234):
    return bytes([flags | camera << 4, seq]) + struct.pack("<HI", len(payload), stamp) + payload


def vsteps(*packets):
    return b"".join(b"\x00" + struct.pack("<H", len(p)) + p if isinstance(p, bytes) else bytes([p])
                    for p in packets)


jpeg_like = b"\xff\xd8" + bytes(range(256)) * 4
put("video_packet", "one_packet", vsteps(vpacket(3, 7, jpeg_like[:500]), 0xF0, 0xF8))
put("video_packet", "three_packets",
    vsteps(vpacket(1, 0, jpeg_like[:1392]), vpacket(0, 1, jpeg_like[:1392]), vpacket(2, 2, jpeg_like[:100], camera=2),
           0xFD))
put("video_packet", "gap", vsteps(vpacket(1, 0, b"a" * 10), vpacket(0, 2, b"b" * 10), vpacket(2, 3, b"c")))
put("video_packet", "reader_holds",
    vsteps(vpacket(3, 0, b"x" * 20), 0xF0, vpacket(3, 1, b"y" * 30), vpacket(3, 2, b"z" * 40), 0xF8, 0xFE))
put("video_packet", "bad_length", vsteps(vpacket(1, 0, b"q" * 16)[:12], vpacket(3, 0, b"") + b"\x00"))


# Bus relays: chunks, each a length byte (low six bits + 1) and the bytes.
def chunks(stream, sizes):
    out, pos = bytearray(), 0
    for n in sizes:
        part = stream[pos:pos + n]
        if not part:
            break
        out += bytes([len(part) - 1]) + part
        pos += len(part)
    return bytes(out)


for bus, rec in (("relay_can", 12), ("relay_i2c", 35)):
    stream = bytes((i * 7 + 3) & 0xFF for i in range(rec * 4))
    put(bus, "whole", chunks(stream, [rec] * 4))
    put(bus, "split", chunks(stream, [1, rec - 2, 3, 64, 5, 64]))
    put(bus, "tail", chunks(stream[:rec * 2 + 5], [7] * 20))

# config.txt
put("config_txt", "both", "// link settings\n$PATH,/tmp/kavo\n$MASK,1F\n")
put("config_txt", "errors", "$PATH\n$MASK,\n$UNKNOWN,1\n$ MASK , zz\nMASK,3\n$MASK,FFFFFFFF // all\r\n")
put("config_txt", "long", "$PATH," + "p" * 300 + "\n$MASK," + ",".join(["1"] * 80) + "\n")

# def_game_ctrl.csv
put("pad_definitions", "basic", "X_AXIS,AXIS_,0\nY_AXIS,AXIS_,1\nFIRE,BUTT_,3\nUP,POV_,0 // hat\n")
put("pad_definitions", "bad_lines",
    "NAME_TOO_LONG_FOR_IT,BUTT_,1\n,AXIS_,0\nA,AXISX,0\nB,BUTT_,-1\nC,BUTT_,999\nD , BUTT_ , 2\r\n")
put("pad_definitions", "many", "".join("B%d,BUTT_,%d\n" % (i, i % 32) for i in range(60)))

# config.csv
put("config_csv", "every_kind",
    "$IP,127.0.0.9\n$BATT,60,80\n#LY,-10,10\n%LY,2\n@AI01,Batt,10,20,300,40,300,450\n@PI01,Motor\n"
    "LY[1],PWM1,1,127,F\n")
put("config_csv", "links",
    "LX,PWM1\nLX,PWM2,2,127,d\nLX,PWM9X,1,127,D\n RU , PWM3 ,255,0, D\nZZ,PWM4,1,0,D\nRU\n"
    "RR,,PWM5,,3,,,300\nRD,PWM6,1,5,  \nRL,PWM7,+5,x,E\nLX,PWM8,-3,0,C\nLY,PWM9,1,0,H // hold\n")
put("config_csv", "banks_ranges",
    "#LX,-100,100,100\n%LX,2\n%RU,5\n%PWM1,2\n%RR,0\n%RD\n%RL,3\n#LX[0],-50,50\n$REQ,1\n$USER,x\n$\n"
    "$IP,board.local\n")
put("config_csv", "many_rules", "".join("LX,PWM%d,1,10,D\n" % (i % 8 + 1) for i in range(70)))

# UDP_set.txt
put("udp_set", "valid", "127.0.0.181 9000 ttyS0 115200\n")
put("udp_set", "long_fields", "127.0.0.181.127.0.0.181.127.0.0.181 9000 serial_device_name 9600\n")
put("udp_set", "short", "127.0.0.181 9000\nsecond line 1 x 2\n")
