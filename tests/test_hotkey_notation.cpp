// The key-combination notation, key-repeat detection and the listener's life
// cycle where no keyboard can be watched.
#include "hotkey_listener/listener.h"
#include "hotkey_listener/listener_p.h"
#include "hotkey_listener/x11_repeat_p.h"

#include <QGuiApplication>
#include <QObject>
#include <QTest>

using hotkey_listener::KeyCombination;

Q_DECLARE_METATYPE(std::optional<KeyCombination>)

namespace hotkey_listener {
// Found by QCOMPARE through argument-dependent lookup.
char* toString(const std::optional<KeyCombination>& c) {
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

KeyCombination combo(bool ctrl, bool shift, bool alt, bool super, char32_t key) {
    return KeyCombination{ctrl, shift, alt, super, key};
}

} // namespace

class TestHotkeyNotation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parses_combinations_data();
    void parses_combinations();
    void tells_repeats_from_presses_data();
    void tells_repeats_from_presses();
    void headless_platform_listens_with_the_null_listener();
    void choose_backend_data();
    void choose_backend();
    void start_and_stop_are_idempotent();
};

void TestHotkeyNotation::parses_combinations_data() {
    QTest::addColumn<QByteArray>("notation");
    QTest::addColumn<std::optional<KeyCombination>>("expected");
    const std::optional<KeyCombination> invalid;
    QTest::addRow("the default ctrl+shift+s")
        << QByteArray("<ctrl>+<shift>+s") << std::optional(combo(true, true, false, false, 's'));
    QTest::addRow("modifier order does not matter")
        << QByteArray("<shift>+<ctrl>+s") << std::optional(combo(true, true, false, false, 's'));
    QTest::addRow("alt and cmd") << QByteArray("<alt>+<cmd>+x")
                                 << std::optional(combo(false, false, true, true, 'x'));
    QTest::addRow("super is cmd") << QByteArray("<super>+1")
                                  << std::optional(combo(false, false, false, true, '1'));
    QTest::addRow("modifier names ignore case")
        << QByteArray("<CTRL>+<Shift>+s") << std::optional(combo(true, true, false, false, 's'));
    QTest::addRow("an upper-case letter is its key")
        << QByteArray("<ctrl>+S") << std::optional(combo(true, false, false, false, 's'));
    QTest::addRow("a key without modifiers")
        << QByteArray("q") << std::optional(combo(false, false, false, false, 'q'));
    QTest::addRow("a non-ASCII character key")
        << QByteArray("<ctrl>+\xc3\xa9") << std::optional(combo(true, false, false, false, 0xE9));
    QTest::addRow("empty") << QByteArray("") << invalid;
    QTest::addRow("modifiers without a key") << QByteArray("<ctrl>+<shift>") << invalid;
    QTest::addRow("trailing plus") << QByteArray("<ctrl>+<shift>+") << invalid;
    QTest::addRow("leading plus") << QByteArray("+<ctrl>+s") << invalid;
    QTest::addRow("doubled plus") << QByteArray("<ctrl>++s") << invalid;
    QTest::addRow("two keys") << QByteArray("<ctrl>+s+d") << invalid;
    QTest::addRow("key before a modifier") << QByteArray("s+<ctrl>") << invalid;
    QTest::addRow("a word is no key") << QByteArray("<ctrl>+save") << invalid;
    QTest::addRow("unknown modifier") << QByteArray("<hyper>+s") << invalid;
    QTest::addRow("named key other than a modifier") << QByteArray("<ctrl>+<f1>") << invalid;
    QTest::addRow("repeated modifier") << QByteArray("<ctrl>+<ctrl>+s") << invalid;
    QTest::addRow("empty brackets") << QByteArray("<>+s") << invalid;
    QTest::addRow("unclosed bracket") << QByteArray("<ctrl+s") << invalid;
    QTest::addRow("spaces around plus") << QByteArray("<ctrl> + s") << invalid;
    QTest::addRow("blank key") << QByteArray("<ctrl>+ ") << invalid;
    QTest::addRow("control character key") << QByteArray("<ctrl>+\t") << invalid;
    QTest::addRow("invalid UTF-8 key") << QByteArray("<ctrl>+\xc3") << invalid;
    QTest::addRow("overlong UTF-8 key") << QByteArray("<ctrl>+\xc1\xb3") << invalid;
    QTest::addRow("encoded surrogate key") << QByteArray("<ctrl>+\xed\xa0\x80") << invalid;
}

void TestHotkeyNotation::parses_combinations() {
    QFETCH(QByteArray, notation);
    QFETCH(std::optional<KeyCombination>, expected);
    QCOMPARE(hotkey_listener::parse_combination(notation.toStdString()), expected);
}

void TestHotkeyNotation::tells_repeats_from_presses_data() {
    // Events as (kind, keycode, time): 'p' press, 'r' release, 'o' another key.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("fresh"); // per press: 1 fresh, 0 repeat
    QTest::addRow("first press") << QStringLiteral("p39@100") << QStringLiteral("1");
    QTest::addRow("autorepeat pair at the same time")
        << QStringLiteral("p39@100 r39@600 p39@600 r39@640 p39@640") << QStringLiteral("100");
    QTest::addRow("autorepeat pair a millisecond apart")
        << QStringLiteral("p39@100 r39@600 p39@601") << QStringLiteral("10");
    QTest::addRow("release and press again later")
        << QStringLiteral("p39@100 r39@180 p39@300") << QStringLiteral("11");
    QTest::addRow("release of another key at the same time")
        << QStringLiteral("p39@100 r40@300 p39@300") << QStringLiteral("11");
    QTest::addRow("another event between release and press")
        << QStringLiteral("p39@100 r39@300 o50@300 p39@300") << QStringLiteral("11");
    QTest::addRow("server time wraps around")
        << QStringLiteral("p39@4294967295 r39@4294967295 p39@0") << QStringLiteral("10");
}

void TestHotkeyNotation::tells_repeats_from_presses() {
    QFETCH(QString, events);
    QFETCH(QString, fresh);
    hotkey_listener::KeyRepeatFilter filter;
    QString seen;
    for (const QString& event : events.split(QLatin1Char(' '))) {
        const auto keycode = static_cast<std::uint8_t>(event.mid(1, 2).toUInt());
        const auto time = event.mid(4).toUInt();
        if (event[0] == QLatin1Char('p'))
            seen += filter.on_press(keycode, time) ? QLatin1Char('1') : QLatin1Char('0');
        else if (event[0] == QLatin1Char('r'))
            filter.on_release(keycode, time);
        else
            filter.on_other_event();
    }
    QCOMPARE(seen, fresh);
}

void TestHotkeyNotation::choose_backend_data() {
    using hotkey_listener::internal::Backend;
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("wayland_session");
    QTest::addColumn<Backend>("backend");
    QTest::addRow("real X11 session: the key grab")
        << QStringLiteral("xcb") << false << Backend::native;
    QTest::addRow("XWayland: the portal, not a grab that fires only for X windows")
        << QStringLiteral("xcb") << true << Backend::portal;
    QTest::addRow("Wayland: the portal") << QStringLiteral("wayland") << true << Backend::portal;
    QTest::addRow("Windows: its own hotkey")
        << QStringLiteral("windows") << false << Backend::native;
    QTest::addRow("macOS: its own hotkey") << QStringLiteral("cocoa") << false << Backend::native;
    QTest::addRow("offscreen: nobody at a keyboard")
        << QStringLiteral("offscreen") << false << Backend::none;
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
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    GlobalHotkey hotkey;
    hotkey.start();
    const auto* listener = GlobalHotkeyTestAccess::listener(hotkey);
    QVERIFY(listener);
    QVERIFY(hotkey_listener::internal::is_null_listener(*listener));
}

void TestHotkeyNotation::start_and_stop_are_idempotent() {
    GlobalHotkey hotkey;
    hotkey.stop();
    QVERIFY(!GlobalHotkeyTestAccess::listener(hotkey));
    hotkey.start();
    const auto* first = GlobalHotkeyTestAccess::listener(hotkey);
    hotkey.start();
    QCOMPARE(GlobalHotkeyTestAccess::listener(hotkey), first);
    hotkey.stop();
    hotkey.stop();
    QVERIFY(!GlobalHotkeyTestAccess::listener(hotkey));
    hotkey.start();
    QVERIFY(GlobalHotkeyTestAccess::listener(hotkey));
}

QTEST_MAIN(TestHotkeyNotation)
#include "test_hotkey_notation.moc"
