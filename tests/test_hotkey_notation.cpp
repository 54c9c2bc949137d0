// The key-combination notations, key-repeat detection and the listener's life
// cycle where no keyboard can be watched.
#include "hotkey_listener/listener.h"
#include "hotkey_listener/listener_p.h"
#include "hotkey_listener/x11_repeat_p.h"

#include <QGuiApplication>
#include <QObject>
#include <QTest>

using hotkey_listener::KeyCombination;

// Checks the hotkey code that needs no real keyboard: parsing and formatting of combinations,
// telling auto-repeat from real presses, the choice of back end, and starting and stopping on a
// headless platform. Most of it is table-driven, with a data slot filling rows that the slot of
// the same name fetches and compares. The metatype declarations let combinations travel through
// those tables as QVariant values. Parsing and formatting are tied together by a round trip, so a
// change to one notation has to keep what is displayed readable by the parser.
Q_DECLARE_METATYPE(KeyCombination)
Q_DECLARE_METATYPE(std::optional<KeyCombination>)

namespace hotkey_listener {
// Found by QCOMPARE through argument-dependent lookup.
char* toString(const std::optional<KeyCombination>& c) {
    // QCOMPARE frees the returned text with delete[], so both branches hand out a copy made by
    // qstrdup. The key is shown as a hexadecimal code point of at least four digits, so 's' reads
    // U+0073.
    if (!c)
        return qstrdup("invalid");
    return qstrdup(qPrintable(QStringLiteral("ctrl=%1 shift=%2 alt=%3 super=%4 key=U+%5")
                                  .arg(c->ctrl)
                                  .arg(c->shift)
                                  .arg(c->alt)
                                  .arg(c->super)
                                  .arg(static_cast<uint>(c->key), 4, 16, QLatin1Char('0'))));
}
} // namespace hotkey_listener

namespace {

// Fills the members by position, so it depends on their order in KeyCombination. Swapping two of
// the flags there would still compile.
KeyCombination combo(bool ctrl, bool shift, bool alt, bool super, char32_t key) {
    return KeyCombination{ctrl, shift, alt, super, key};
}

} // namespace

class TestHotkeyNotation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parses_combinations_data();
    void parses_combinations();
    void formats_each_notation_data();
    void formats_each_notation();
    void tells_repeats_from_presses_data();
    void tells_repeats_from_presses();
    void headless_platform_listens_with_the_null_listener();
    void choose_backend_data();
    void choose_backend();
    void start_and_stop_are_idempotent();
};

void TestHotkeyNotation::parses_combinations_data() {
    // Bytes rather than a QString, because the rows with broken UTF-8 must reach the parser
    // unchanged; a QString would replace the bad bytes.
    QTest::addColumn<QByteArray>("notation");
    QTest::addColumn<std::optional<KeyCombination>>("expected");
    const std::optional<KeyCombination> invalid;
    QTest::addRow("the default Ctrl+Shift+S")
        << QByteArray("Ctrl+Shift+S") << std::optional(combo(true, true, false, false, 's'));
    QTest::addRow("modifier order does not matter")
        << QByteArray("Shift+Ctrl+S") << std::optional(combo(true, true, false, false, 's'));
    QTest::addRow("alt and cmd") << QByteArray("Alt+Cmd+x")
                                 << std::optional(combo(false, false, true, true, 'x'));
    QTest::addRow("super alone") << QByteArray("Super+1")
                                 << std::optional(combo(false, false, false, true, '1'));
    QTest::addRow("control, meta and win are other names")
        << QByteArray("Control+Meta+K") << std::optional(combo(true, false, false, true, 'k'));
    QTest::addRow("win is super") << QByteArray("Win+K")
                                  << std::optional(combo(false, false, false, true, 'k'));
    QTest::addRow("modifier names ignore case")
        << QByteArray("CTRL+shift+s") << std::optional(combo(true, true, false, false, 's'));
    // The upper-case S does not stand for Shift: the key becomes 's' and shift stays false.
    QTest::addRow("an upper-case letter is its key")
        << QByteArray("Ctrl+S") << std::optional(combo(true, false, false, false, 's'));
    QTest::addRow("blanks around the parts")
        << QByteArray(" Ctrl + Alt + T ") << std::optional(combo(true, false, true, false, 't'));
    // The two bytes C3 A9 decode to 3 * 64 + 41 = 233, which is 0xE9.
    QTest::addRow("a non-ASCII character key")
        << QByteArray("Ctrl+\xc3\xa9") << std::optional(combo(true, false, false, false, 0xE9));
    QTest::addRow("a key beyond the BMP")
        << QByteArray("Alt+\xf0\x9f\x98\x80")
        << std::optional(combo(false, false, true, false, 0x1F600));
    // From here on the parser must give no result. Besides malformed text this covers combinations
    // that are well formed but would get in the way of typing, so at least one modifier other than
    // Shift is required.
    QTest::addRow("empty") << QByteArray("") << invalid;
    QTest::addRow("a key alone would take it from typing") << QByteArray("q") << invalid;
    QTest::addRow("shift alone only types a capital") << QByteArray("Shift+Q") << invalid;
    QTest::addRow("modifiers without a key") << QByteArray("Ctrl+Shift") << invalid;
    QTest::addRow("trailing plus") << QByteArray("Ctrl+Shift+") << invalid;
    QTest::addRow("leading plus") << QByteArray("+Ctrl+S") << invalid;
    QTest::addRow("doubled plus") << QByteArray("Ctrl++S") << invalid;
    QTest::addRow("two keys") << QByteArray("Ctrl+S+D") << invalid;
    QTest::addRow("key before a modifier") << QByteArray("S+Ctrl") << invalid;
    QTest::addRow("a word is no key") << QByteArray("Ctrl+Save") << invalid;
    QTest::addRow("unknown modifier") << QByteArray("Hyper+S") << invalid;
    QTest::addRow("named key other than a modifier") << QByteArray("Ctrl+F1") << invalid;
    // Two different words for the same modifier still count as a repeat, so the check has to look
    // at the meaning and not at the text.
    QTest::addRow("repeated modifier") << QByteArray("Ctrl+Control+S") << invalid;
    QTest::addRow("bracketed modifiers are no names") << QByteArray("<ctrl>+<shift>+s") << invalid;
    QTest::addRow("blank key") << QByteArray("Ctrl+ ") << invalid;
    QTest::addRow("control character key") << QByteArray("Ctrl+\t") << invalid;
    QTest::addRow("no-break space key") << QByteArray("Ctrl+\xc2\xa0") << invalid;
    QTest::addRow("invalid UTF-8 key") << QByteArray("Ctrl+\xc3") << invalid;
    QTest::addRow("continuation byte alone") << QByteArray("Ctrl+\xa9") << invalid;
    // C1 B3 carries the bits of 0x73, the letter s, in two bytes where one is enough. UTF-8
    // forbids such longer forms, and a decoder that merely joins the bits would accept this as
    // Ctrl+S.
    QTest::addRow("overlong UTF-8 key") << QByteArray("Ctrl+\xc1\xb3") << invalid;
    // The same letter once more, spread over three bytes: E0 81 B3 also joins to 0x73.
    QTest::addRow("overlong three-byte key") << QByteArray("Ctrl+\xe0\x81\xb3") << invalid;
    // ED A0 80 joins to 0xD800, the first UTF-16 surrogate, which is not a character by itself.
    QTest::addRow("encoded surrogate key") << QByteArray("Ctrl+\xed\xa0\x80") << invalid;
    // F4 90 80 80 joins to 0x110000, one past the last code point, 0x10FFFF.
    QTest::addRow("past the end of Unicode") << QByteArray("Ctrl+\xf4\x90\x80\x80") << invalid;
}

void TestHotkeyNotation::parses_combinations() {
    QFETCH(QByteArray, notation);
    QFETCH(std::optional<KeyCombination>, expected);
    QCOMPARE(hotkey_listener::parse_key_combination(notation.toStdString()), expected);
}

void TestHotkeyNotation::formats_each_notation_data() {
    QTest::addColumn<KeyCombination>("combination");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("portal");
    QTest::addColumn<uint>("x11_keysym");
    QTest::addColumn<QString>("x11_keysym_name");
    QTest::addColumn<uint>("x11_modifiers"); // with Alt on Mod1 and Super on Mod4
    QTest::addColumn<uint>("windows_modifiers");
    QTest::addColumn<uint>("windows_key");  // 0: the layout knows it
    QTest::addColumn<int>("mac_modifiers"); // -1: no Carbon key
    QTest::addColumn<int>("mac_key");
    // The modifier columns are sums of bits. For Ctrl+Shift, X11 has 4 + 1 = 0x5, Windows has 2 +
    // 4 = 0x6 and Carbon has 0x1000 + 0x200 = 0x1200. The X11 keysym is the lower-case letter
    // (0x73), the Windows key code the upper-case one (0x53).
    QTest::addRow("the default") << hotkey_listener::DEFAULT_HOTKEY << "Ctrl+Shift+S"
                                 << "CTRL+SHIFT+s" << 0x73u << "s" << 0x5u << 0x6u << 0x53u
                                 << 0x1200 << 0x01;
    // Display and portal text have a fixed order, Ctrl, Alt, Shift, Super, whatever order the user
    // typed, and the portal calls Super LOGO. With Alt on bit 3 and Super on bit 6, X11 gets 1 + 4
    // + 8 + 64 = 0x4D.
    QTest::addRow("every modifier, each in its notation's order")
        << combo(true, true, true, true, 'k') << "Ctrl+Alt+Shift+Super+K"
        << "CTRL+ALT+SHIFT+LOGO+k" << 0x6Bu << "k" << 0x4Du << 0xFu << 0x4Bu << 0x1B00 << 0x28;
    QTest::addRow("a digit") << combo(false, false, true, false, '7') << "Alt+7"
                             << "ALT+7" << 0x37u << "7" << 0x8u << 0x1u << 0x37u << 0x800 << 0x1A;
    // Up to Latin-1 the keysym equals the code point, here 0xE9, while its name already uses the U
    // form with four digits.
    QTest::addRow("a Latin-1 key")
        << combo(false, false, true, false, 0xE9) << "Alt+\u00e9"
        << "ALT+\u00e9" << 0xE9u << "U00E9" << 0x8u << 0x1u << 0u << -1 << -1;
    // Past Latin-1 the keysym is the code point plus 0x1000000, so 0x20AC becomes 0x10020AC.
    QTest::addRow("a key past Latin-1")
        << combo(true, false, false, false, 0x20AC) << "Ctrl+\u20ac"
        << "CTRL+\u20ac" << 0x10020ACu << "U20AC" << 0x4u << 0x2u << 0u << -1 << -1;
    // Punctuation sits on different keys from layout to layout, so there is no fixed Windows or
    // Carbon key to expect. X11 has a name for the character, which is not the character itself.
    QTest::addRow("punctuation") << combo(true, false, false, true, ';') << "Ctrl+Super+;"
                                 << "CTRL+LOGO+;" << 0x3Bu << "semicolon" << 0x44u << 0xAu << 0u
                                 << -1 << -1;
    QTest::addRow("a key beyond the BMP")
        << combo(false, false, true, false, 0x1F600) << "Alt+\U0001F600"
        << "ALT+\U0001F600" << 0x101F600u << "U1F600" << 0x8u << 0x1u << 0u << -1 << -1;
}

void TestHotkeyNotation::formats_each_notation() {
    QFETCH(KeyCombination, combination);
    QFETCH(QString, display);
    QFETCH(QString, portal);
    QFETCH(uint, x11_keysym);
    QFETCH(QString, x11_keysym_name);
    QFETCH(uint, x11_modifiers);
    QFETCH(uint, windows_modifiers);
    QFETCH(uint, windows_key);
    QFETCH(int, mac_modifiers);
    QFETCH(int, mac_key);
    using namespace hotkey_listener;
    QCOMPARE(QString::fromStdString(display_text(combination)), display);
    // What the button shows, the user can type back.
    QCOMPARE(parse_key_combination(display_text(combination)), std::optional(combination));
    QCOMPARE(QString::fromStdString(portal_trigger(combination)), portal);
    // The names are written in full because the fetched locals have the same names as the
    // functions and hide them, in spite of the using directive above.
    QCOMPARE(hotkey_listener::x11_keysym(combination), x11_keysym);
    QCOMPARE(QString::fromStdString(hotkey_listener::x11_keysym_name(combination)),
             x11_keysym_name);
    // Which modifier bit means Alt or Super depends on the X server's map, so the caller passes
    // both in. Here they are bit 3 for Mod1 and bit 6 for Mod4, as the table assumes.
    QCOMPARE(uint{hotkey_listener::x11_modifiers(combination, 1u << 3, 1u << 6)}, x11_modifiers);
    QCOMPARE(hotkey_listener::windows_key(combination).modifiers, windows_modifiers);
    QCOMPARE(hotkey_listener::windows_key(combination).virtual_key, windows_key);
    const auto mac = hotkey_listener::mac_key(combination);
    // Without a Carbon key the optional is empty, and -1 stands for that in both columns.
    QCOMPARE(mac ? int(mac->modifiers) : -1, mac_modifiers);
    QCOMPARE(mac ? int(mac->key_code) : -1, mac_key);
}

void TestHotkeyNotation::tells_repeats_from_presses_data() {
    // Events as (kind, keycode, time): 'p' press, 'r' release, 'o' another key.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("fresh"); // per press: 1 fresh, 0 repeat
    QTest::addRow("first press") << QStringLiteral("p39@100") << QStringLiteral("1");
    // The first press is fresh. The releases at 600 and 640 are each followed by a press of the
    // same key at the same time, so both presses are repeats: 1, 0, 0.
    QTest::addRow("autorepeat pair at the same time")
        << QStringLiteral("p39@100 r39@600 p39@600 r39@640 p39@640") << QStringLiteral("100");
    // A gap of one, 600 to 601, still counts as a repeat, so the filter must not insist on equal
    // times.
    QTest::addRow("autorepeat pair a millisecond apart")
        << QStringLiteral("p39@100 r39@600 p39@601") << QStringLiteral("10");
    QTest::addRow("release and press again later")
        << QStringLiteral("p39@100 r39@180 p39@300") << QStringLiteral("11");
    // The release before the press belongs to key 40, so it says nothing about key 39, and the
    // second press is fresh.
    QTest::addRow("release of another key at the same time")
        << QStringLiteral("p39@100 r40@300 p39@300") << QStringLiteral("11");
    // Times and key would fit a repeat, but the event in between breaks the pair: a release counts
    // only if the press follows it directly.
    QTest::addRow("another event between release and press")
        << QStringLiteral("p39@100 r39@300 o50@300 p39@300") << QStringLiteral("11");
    // Server time is an unsigned 32-bit number. From 4294967295 to 0 is a step of 1 when
    // subtracted with wrap-around, so the press is a repeat; a signed or wider difference would
    // look huge.
    QTest::addRow("server time wraps around")
        << QStringLiteral("p39@4294967295 r39@4294967295 p39@0") << QStringLiteral("10");
}

void TestHotkeyNotation::tells_repeats_from_presses() {
    QFETCH(QString, events);
    QFETCH(QString, fresh);
    // One filter lives through the whole row, because each answer depends on the events before it.
    hotkey_listener::KeyRepeatFilter filter;
    QString seen;
    for (const QString& event : events.split(QLatin1Char(' '))) {
        // Reads fixed positions: in p39@100 the key is at 1 and 2 and the time starts at 4.
        // Keycodes in the table must therefore have exactly two digits.
        const auto keycode = static_cast<std::uint8_t>(event.mid(1, 2).toUInt());
        const auto time = event.mid(4).toUInt();
        if (event[0] == QLatin1Char('p'))
            seen += filter.on_press(keycode, time) ? QLatin1Char('1') : QLatin1Char('0');
        else if (event[0] == QLatin1Char('r'))
            filter.on_release(keycode, time);
        else
            filter.on_other_event();
    }
    // Presses alone add a digit, so the text also shows that the number of answers matches the
    // number of presses.
    QCOMPARE(seen, fresh);
}

void TestHotkeyNotation::choose_backend_data() {
    using hotkey_listener::internal::Backend;
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("wayland_session");
    QTest::addColumn<Backend>("backend");
    QTest::addRow("real X11 session: the key grab")
        << QStringLiteral("xcb") << false << Backend::native;
    // The platform name alone does not settle it: xcb is also what Qt reports under XWayland, so
    // the session flag has to turn the choice from the grab to the portal.
    QTest::addRow("XWayland: the portal, not a grab that fires only for X windows")
        << QStringLiteral("xcb") << true << Backend::portal;
    QTest::addRow("Wayland: the portal") << QStringLiteral("wayland") << true << Backend::portal;
    QTest::addRow("Windows: its own hotkey")
        << QStringLiteral("windows") << false << Backend::native;
    QTest::addRow("macOS: its own hotkey") << QStringLiteral("cocoa") << false << Backend::native;
    QTest::addRow("offscreen: nobody at a keyboard")
        << QStringLiteral("offscreen") << false << Backend::none;
    // The other way round, the platform wins over the flag: without a screen and keyboard of its
    // own the program gets no back end, even if a Wayland session is present.
    QTest::addRow("minimal: nobody at a keyboard, even beside Wayland")
        << QStringLiteral("minimal") << true << Backend::none;
}

void TestHotkeyNotation::choose_backend() {
    QFETCH(QString, platform);
    QFETCH(bool, wayland_session);
    QFETCH(hotkey_listener::internal::Backend, backend);
    QCOMPARE(hotkey_listener::internal::choose_backend(platform.toStdString(), wayland_session),
             backend);
}

void TestHotkeyNotation::headless_platform_listens_with_the_null_listener() {
    // Checked first because the rest rests on it: on a platform with a keyboard, start() would
    // choose another listener.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    hotkey.start();
    const auto* listener = GlobalHotkeyTestAccess::listener(hotkey);
    // A started hotkey has a listener object here as well. The null listener fills the place, so a
    // null pointer is left to mean that the hotkey is not started.
    QVERIFY(listener);
    QVERIFY(hotkey_listener::internal::is_null_listener(*listener));
}

void TestHotkeyNotation::start_and_stop_are_idempotent() {
    GlobalHotkey hotkey(hotkey_listener::DEFAULT_HOTKEY);
    hotkey.stop();
    QVERIFY(!GlobalHotkeyTestAccess::listener(hotkey));
    hotkey.start();
    const auto* first = GlobalHotkeyTestAccess::listener(hotkey);
    hotkey.start();
    // The same pointer shows that the second start() kept the running listener and did not replace
    // it.
    QCOMPARE(GlobalHotkeyTestAccess::listener(hotkey), first);
    hotkey.stop();
    hotkey.stop();
    QVERIFY(!GlobalHotkeyTestAccess::listener(hotkey));
    hotkey.start();
    // Only the presence of a listener is checked after the restart. Comparing it with the first
    // pointer would prove nothing, since a new object may get the old address.
    QVERIFY(GlobalHotkeyTestAccess::listener(hotkey));
}

QTEST_MAIN(TestHotkeyNotation)
#include "test_hotkey_notation.moc"
