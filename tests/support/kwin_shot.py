"""kwin_shot.py OUT.png: the whole workspace as KWin shows it
(org.kde.KWin.ScreenShot2 CaptureWorkspace), for tests. KWin serves only
executables whose desktop file lists
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2, which
kde_session.sh writes for a copy of python."""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
from PIL import Image  # noqa: E402

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
read_end, write_end = os.pipe()
fds = Gio.UnixFDList.new()
index = fds.append(write_end)
os.close(write_end)
# Logical pixels, as window geometry and input are given, whatever the scale.
options = {"include-cursor": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", False)}
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
    GLib.Variant("(a{sv}h)", (options, index)), GLib.VariantType("(a{sv})"),
    Gio.DBusCallFlags.NONE, 10000, fds, None)
# The list keeps a copy of the write end: closed, or the read never ends.
for fd in fds.steal_fds():
    os.close(fd)
meta = reply.unpack()[0]
width, height, stride = meta["width"], meta["height"], meta["stride"]
data = b""
with os.fdopen(read_end, "rb") as pipe:
    while len(data) < stride * height:
        chunk = pipe.read(stride * height - len(data))
        if not chunk:
            break
        data += chunk
# QImage's 32-bit formats: BGRA bytes on little-endian machines.
Image.frombuffer("RGBA", (width, height), data, "raw", "BGRA", stride, 1).convert("RGB").save(sys.argv[1])
