// The hotkey a run uses: the one the user named when it can be had, shown
// on the capture button, and what the status line says when it cannot.
#include "hotkey_listener/listener.h"
#include "main_window/window.h"
#include "main_window/window_p.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using hotkey_listener::Unavailable;

namespace {

// Builds real windows and reads back the two places where the hotkey shows: the capture button's
// text and the status line. One group of tests passes a requested hotkey through RunOptions and
// checks the window as soon as it is constructed. The other group emits unavailable() on the
// window's own GlobalHotkey, standing in for the desktop's answer, and then waits for the window
// to react. That reaction is queued, so those tests must let the event loop run before they
// compare. A user's choice that fails is reported, while the default being taken is not.
QString capture_text(const MainWindow& window) {
    for (const QPushButton* const button : window.findChildren<QPushButton*>())
        if (button->accessibleName() == QStringLiteral("Select screen area button"))
            return button->text();
    return {};
}

// Looks the label up by object name, so the window must keep a QLabel called statusLabel.
QString status(const MainWindow& window) {
    return window.findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
}

// The status line of a window with an empty text box; seeing it means that no message about the
// hotkey was shown.
const QString COUNT_ZERO = QStringLiteral("0 / 10,000 characters");

} // namespace

class TestMainWindowHotkey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chosen_hotkey_data();
    void chosen_hotkey();
    void unavailable_hotkey_data();
    void unavailable_hotkey();
    void the_default_stays_silent();
    void the_default_taken_back_is_told();
};

// Rows that name a usable hotkey, or none, expect the plain character count; the others expect the
// default on the button and the reason in the status line. In the last row the emoji after the 38
// x's takes two UTF-16 units, so a cut between them would leave half a character; the expected
// quote ends right after the x's.
void TestMainWindowHotkey::chosen_hotkey_data() {
    // An empty optional means that the user asked for nothing, which differs from a text that
    // cannot be read: only the latter gets a message.
    QTest::addColumn<std::optional<QString>>("requested");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("status");
    QTest::addRow("none asked for")
        << std::optional<QString>() << "Select Screen Area (Ctrl+Shift+S)" << COUNT_ZERO;
    // Lower case and spaces are accepted on input, and the button shows the normalised form.
    QTest::addRow("one of the user's, as the button writes it")
        << std::optional<QString>(QStringLiteral("ctrl + alt + t"))
        << "Select Screen Area (Ctrl+Alt+T)" << COUNT_ZERO;
    QTest::addRow("one that cannot be read keeps the default")
        << std::optional<QString>(QStringLiteral("Ctrl+Q+")) << "Select Screen Area (Ctrl+Shift+S)"
        << "Cannot use \"Ctrl+Q+\" as the hotkey (write it like Ctrl+Alt+T); the hotkey is "
           "Ctrl+Shift+S.";
    QTest::addRow("a letter alone is no hotkey, and why")
        << std::optional<QString>(QStringLiteral("q")) << "Select Screen Area (Ctrl+Shift+S)"
        << "Cannot use \"q\" as the hotkey: it needs Ctrl, Alt or Super (write it like "
           "Ctrl+Alt+T); the hotkey is Ctrl+Shift+S.";
    QTest::addRow("Shift does not count as the modifier it needs")
        << std::optional<QString>(QStringLiteral("Shift+Q")) << "Select Screen Area (Ctrl+Shift+S)"
        << "Cannot use \"Shift+Q\" as the hotkey: it needs Ctrl, Alt or Super (write it like "
           "Ctrl+Alt+T); the hotkey is Ctrl+Shift+S.";
    // Whatever was typed, the status line stays readable.
    QTest::addRow("a long notation is quoted cut short, never half a character")
        << std::optional<QString>(QString(38, u'x') + QStringLiteral("\U0001F600tail"))
        << "Select Screen Area (Ctrl+Shift+S)"
        << "Cannot use \"" + QString(38, u'x') +
               "\u2026\" as the hotkey (write it like Ctrl+Alt+T); the hotkey is Ctrl+Shift+S.";
}

void TestMainWindowHotkey::chosen_hotkey() {
    QFETCH(std::optional<QString>, requested);
    QFETCH(QString, button);
    QFETCH(QString, status);
    // The choice is settled in the constructor: the comparisons follow at once, with no event loop
    // in between.
    const MainWindow window(QString(), main_window::RunOptions{requested});
    QCOMPARE(capture_text(window), button);
    // The :: reaches the helper function, since the fetched column of the same name hides it here.
    QCOMPARE(::status(window), status);
}

// The reasons fall into two groups. With taken and no_key the window moves to Ctrl+Shift+S, so the
// button changes; with refused, no_hotkeys and lost it keeps Ctrl+Alt+T on the button, and for the
// last two the message says which command to bind it to.
void TestMainWindowHotkey::unavailable_hotkey_data() {
    QTest::addColumn<Unavailable>("why");
    QTest::addColumn<QString>("button"); // afterwards
    QTest::addColumn<QString>("status");
    QTest::addRow("held by another program: the default takes over")
        << Unavailable::taken << "Select Screen Area (Ctrl+Shift+S)"
        << "Ctrl+Alt+T is taken by another program; the hotkey is Ctrl+Shift+S.";
    QTest::addRow("no key types it: the default takes over")
        << Unavailable::no_key << "Select Screen Area (Ctrl+Shift+S)"
        << "No key of this keyboard types Ctrl+Alt+T; the hotkey is Ctrl+Shift+S.";
    QTest::addRow("the desktop said no: not asked again")
        << Unavailable::refused << "Select Screen Area (Ctrl+Alt+T)"
        << "The desktop refused Ctrl+Alt+T as a hotkey.";
    QTest::addRow("no hotkeys on this desktop: the key to bind")
        << Unavailable::no_hotkeys << "Select Screen Area (Ctrl+Alt+T)"
        << "This desktop gives Tarnbeck no hotkey of its own: bind Ctrl+Alt+T to \"tarnbeck "
           "--capture\" in its keyboard settings.";
    QTest::addRow("taken back after it worked: the key to bind")
        << Unavailable::lost << "Select Screen Area (Ctrl+Alt+T)"
        << "The desktop took Ctrl+Alt+T back and would not give it again: bind it to "
           "\"tarnbeck --capture\" in its keyboard settings.";
}

void TestMainWindowHotkey::unavailable_hotkey() {
    QFETCH(Unavailable, why);
    QFETCH(QString, button);
    QFETCH(QString, status);
    // A hotkey other than the default is needed here, because the fallback has to be visible on
    // the button.
    MainWindow window(QString(), main_window::RunOptions{QStringLiteral("Ctrl+Alt+T")});
    GlobalHotkey* const chosen = MainWindowTestAccess::hotkey(window);
    Q_EMIT chosen->unavailable(why);
    // Retries while events are processed, as the answer is handled later than the emit. Once the
    // status matches, the button can be read without waiting.
    QTRY_COMPARE(::status(window), status);
    QCOMPARE(capture_text(window), button);
    // Falling back means listening for the default instead.
    QCOMPARE(MainWindowTestAccess::hotkey(window) != chosen,
             why == Unavailable::taken || why == Unavailable::no_key);
}

// When the default itself is taken there is nothing to fall back to, so the window keeps both its
// status text and its listener.
void TestMainWindowHotkey::the_default_stays_silent() {
    MainWindow window;
    GlobalHotkey* const hotkey = MainWindowTestAccess::hotkey(window);
    Q_EMIT hotkey->unavailable(Unavailable::taken);
    // A marker posted after the queued answer: once it has run, so has that.
    bool marker = false;
    QMetaObject::invokeMethod(
        &window, [&] { marker = true; }, Qt::QueuedConnection);
    // Waiting for the status text would prove nothing, since it already reads COUNT_ZERO before
    // the answer is handled. Qt delivers posted events of equal priority in the order they were
    // posted, so the marker shows that the answer has been dealt with.
    QTRY_VERIFY(marker);
    QCOMPARE(::status(window), COUNT_ZERO);
    // The same object as before: no second listener for the same keys was put in its place.
    QCOMPARE(MainWindowTestAccess::hotkey(window), hotkey);
}

// Unlike taken, lost is reported for the default too: the hotkey had been working, and the user
// now has to bind it by hand.
void TestMainWindowHotkey::the_default_taken_back_is_told() {
    MainWindow window;
    Q_EMIT MainWindowTestAccess::hotkey(window)->unavailable(Unavailable::lost);
    QTRY_COMPARE(::status(window),
                 QStringLiteral("The desktop took Ctrl+Shift+S back and would not give it again: "
                                "bind it to \"tarnbeck --capture\" in its keyboard settings."));
}

QTEST_MAIN(TestMainWindowHotkey)
#include "test_main_window_hotkey.moc"
