/* kde_input: pointer and keyboard events through KWin's
 * org_kde_kwin_fake_input (version 4), for tests.
 *   kde_input    reads commands from stdin, one a line, each answered "ok"
 *                after a round trip:
 *     abs X Y          pointer to global logical X,Y
 *     press [CODE]     button down (evdev code, default BTN_LEFT 0x110)
 *     release [CODE]   button up
 *     keydown CODE     key down (evdev code); keyup CODE: key up
 *     wait MS
 * KWin offers the interface only to executables a desktop file vouches for
 * (X-KDE-Wayland-Interfaces), which kde_session.sh writes. The interface
 * table is written out, so no protocol XML is needed to build this. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

static const struct wl_interface *none[] = {NULL, NULL, NULL, NULL};
static const struct wl_message requests[] = {
    {"authenticate", "ss", none},  {"pointer_motion", "ff", none},
    {"button", "uu", none},        {"axis", "uf", none},
    {"touch_down", "2uff", none},  {"touch_motion", "2uff", none},
    {"touch_up", "2u", none},      {"touch_cancel", "2", none},
    {"touch_frame", "2", none},    {"pointer_motion_absolute", "3ff", none},
    {"keyboard_key", "4uu", none}};
static const struct wl_interface fake_input = {"org_kde_kwin_fake_input", 4, 11, requests, 0, NULL};
enum { AUTHENTICATE = 0, BUTTON = 2, ABSOLUTE = 9, KEY = 10 };

static struct wl_proxy *input;
static uint32_t version;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t v) {
    (void)data;
    if (!strcmp(interface, fake_input.name)) {
        version = v < 4 ? v : 4;
        input = wl_registry_bind(registry, name, &fake_input, version);
    }
}
static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
    (void)data; (void)registry; (void)name;
}
static const struct wl_registry_listener listener = {global, global_remove};

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) { fprintf(stderr, "kde_input: no Wayland display\n"); return 1; }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    wl_display_roundtrip(display);
    if (!input || version < 4) { fprintf(stderr, "kde_input: no fake input (version 4) offered\n"); return 1; }
    wl_proxy_marshal(input, AUTHENTICATE, "kde_input", "tests");
    wl_display_roundtrip(display);
    setvbuf(stdout, NULL, _IOLBF, 0);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        char command[32] = "";
        double a = 0, b = 0;
        const int n = sscanf(line, "%31s %lf %lf", command, &a, &b);
        if (n < 1) continue;
        if (!strcmp(command, "abs"))
            wl_proxy_marshal(input, ABSOLUTE, wl_fixed_from_double(a), wl_fixed_from_double(b));
        else if (!strcmp(command, "press") || !strcmp(command, "release"))
            wl_proxy_marshal(input, BUTTON, n > 1 ? (uint32_t)a : 0x110u, (uint32_t)(command[0] == 'p'));
        else if (!strcmp(command, "keydown") || !strcmp(command, "keyup"))
            wl_proxy_marshal(input, KEY, (uint32_t)a, (uint32_t)(command[3] == 'd'));
        else if (!strcmp(command, "wait"))
            usleep((useconds_t)(a * 1000));
        else { fprintf(stderr, "kde_input: unknown command %s", line); return 2; }
        if (wl_display_roundtrip(display) < 0) { fprintf(stderr, "kde_input: connection lost\n"); return 1; }
        puts("ok");
    }
    wl_display_disconnect(display);
    return 0;
}
