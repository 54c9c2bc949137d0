"""text_window.py TITLE FILE PX: a plain GTK 3 window titled TITLE showing
FILE's text black on white in PX-pixel DejaVu Sans Mono, at its left in
the middle, for tests on
desktops where a terminal cannot be relied on (foot dies on KWin's virtual
outputs, which report no physical size).

It is also a launcher: a command line written to FILE.launch is started as
an application started from this window would be, with GTK's launch
context (on Wayland it asks the compositor for an activation token and
hands it to the command), and the file is removed."""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

title, path, px = sys.argv[1], sys.argv[2], int(sys.argv[3])
window = Gtk.Window(title=title)
window.set_default_size(900, 200)
css = Gtk.CssProvider()
css.load_from_data(("* { background-color: #ffffff; color: #000000; font-family: 'DejaVu Sans Mono'; "
                    "font-size: %dpx; }" % px).encode())
Gtk.StyleContext.add_provider_for_screen(window.get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
with open(path, encoding="utf-8") as f:
    label = Gtk.Label(label=f.read().rstrip("\n"))
# In the middle, well clear of any title bar.
label.set_xalign(0)
label.set_yalign(0.5)
label.set_margin_start(4)
label.set_margin_top(4)
window.add(label)
window.connect("destroy", Gtk.main_quit)


def launch_when_asked():
    request = path + ".launch"
    if os.path.exists(request):
        with open(request, encoding="utf-8") as f:
            command = f.read().strip()
        os.remove(request)
        context = window.get_display().get_app_launch_context()
        context.set_timestamp(Gtk.get_current_event_time())
        info = Gio.AppInfo.create_from_commandline(
            command, None, Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION)
        info.launch([], context)
    return True


GLib.timeout_add(50, launch_when_asked)
window.show_all()
Gtk.main()
