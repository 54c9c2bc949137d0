"""text_window.py TITLE FILE PX: a plain GTK 3 window titled TITLE showing
FILE's text black on white in PX-pixel DejaVu Sans Mono, for tests on
desktops where a terminal cannot be relied on (foot dies on KWin's virtual
outputs, which report no physical size)."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

title, path, px = sys.argv[1], sys.argv[2], int(sys.argv[3])
window = Gtk.Window(title=title)
window.set_default_size(900, 200)
css = Gtk.CssProvider()
css.load_from_data(("* { background-color: #ffffff; color: #000000; font-family: 'DejaVu Sans Mono'; "
                    "font-size: %dpx; }" % px).encode())
Gtk.StyleContext.add_provider_for_screen(window.get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
with open(path, encoding="utf-8") as f:
    label = Gtk.Label(label=f.read().rstrip("\n"))
label.set_xalign(0)
label.set_yalign(0)
label.set_margin_start(4)
label.set_margin_top(4)
window.add(label)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
