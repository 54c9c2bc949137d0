// The desktop shortcut command's readings: which desktop, the command it
// binds, the key in each desktop's notation, GSettings' printed values and
// key names, and what it writes to GNOME's settings (through the real
// gsettings on a settings file of the test's own).
#include "main/shortcut_p.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QTest>

using app_main::shortcut::Accelerator;
using app_main::shortcut::Desktop;
using hotkey_listener::KeyCombination;

// Needed for the data tables below, which store values of these types in QVariant columns.
Q_DECLARE_METATYPE(Desktop)
Q_DECLARE_METATYPE(std::optional<Accelerator>)
Q_DECLARE_METATYPE(KeyCombination)

namespace {

// The result of parsing is dereferenced unchecked, so pass only notations known to be valid; with
// an empty optional the behaviour would be undefined.
KeyCombination keys(const char* notation) {
    return *hotkey_listener::parse_key_combination(notation);
}

constexpr auto MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys";
// GSettings requires such a path to begin and end with a slash. It is also the exact text expected
// as an entry of the custom-keybindings list.
constexpr auto OURS = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tarnbeck/";
// Plays the part of a shortcut that the user made, which must be respected and left in place.
constexpr auto OTHER = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/other/";
constexpr auto PROGRAM = "/usr/bin/tarnbeck";

// The custom-keybinding schema has no fixed path, so gsettings wants both joined by a colon: the
// schema's name, then for example OURS.
QString custom(const char* path) {
    return QStringLiteral("%1.custom-keybinding:%2").arg(QLatin1StringView(MEDIA_KEYS), path);
}

// gsettings as bind_gnome runs it, on the settings file of the test.
QString gsettings(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    // Covers a program that could not be started, one that hangs and one that reports an error.
    // The text returned then begins with a parenthesis, which the caller tests for, and it names
    // the arguments in the failure message.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("(gsettings failed: ") + arguments.join(u' ') + u')';
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// The slots keep nothing in members, so the data rows do not depend on one another.
// gnome_settings_written, the last, differs from the rest in starting a real program and in
// setting variables for the whole process.
class TestMainShortcut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void desktop_of_data();
    void desktop_of();
    void capture_command_data();
    void capture_command();
    void parse_accelerator_data();
    void parse_accelerator();
    void quoted_strings_data();
    void quoted_strings();
    void notation_per_desktop_data();
    void notation_per_desktop();
    void told_where_nothing_is_written_data();
    void told_where_nothing_is_written();
    void gnome_settings_written_data();
    void gnome_settings_written();
};

void TestMainShortcut::desktop_of_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("swaysock");
    QTest::addColumn<Desktop>("desktop");
    QTest::addRow("GNOME") << "GNOME"
                           << "" << Desktop::gnome;
    // The variable can hold several names separated by colons, and one that fits is enough: here
    // the second entry, after "ubuntu".
    QTest::addRow("Ubuntu's GNOME, a list") << "ubuntu:GNOME"
                                            << "" << Desktop::gnome;
    QTest::addRow("KDE") << "KDE"
                         << "" << Desktop::kde;
    QTest::addRow("sway by name") << "sway"
                                  << "" << Desktop::sway;
    // Without a desktop name, the presence of sway's socket variable decides.
    QTest::addRow("sway by its socket") << ""
                                        << "/run/user/1000/sway-ipc.sock" << Desktop::sway;
    // Entries are compared whole. A search for "GNOME" within the text would wrongly answer gnome
    // here.
    QTest::addRow("a name inside another is not it") << "GNOME-Flashback-ish"
                                                     << "" << Desktop::other;
    QTest::addRow("nothing set") << ""
                                 << "" << Desktop::other;
}

void TestMainShortcut::desktop_of() {
    QFETCH(QString, current);
    QFETCH(QString, swaysock);
    QFETCH(Desktop, desktop);
    QProcessEnvironment environment;
    // Empty columns leave the variable out, so the last row sees an environment with nothing in
    // it.
    if (!current.isEmpty())
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), current);
    if (!swaysock.isEmpty())
        environment.insert(QStringLiteral("SWAYSOCK"), swaysock);
    QCOMPARE(app_main::shortcut::desktop_of(environment), desktop);
}

void TestMainShortcut::capture_command_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("command");
    QTest::addRow("a plain path as it is") << "/usr/bin/tarnbeck"
                                           << "/usr/bin/tarnbeck --capture";
    // Only the program is quoted. The switch stays outside, or a shell would take the whole text
    // for the name of one program.
    QTest::addRow("a space: quoted") << "/opt/my apps/tarnbeck"
                                     << "\"/opt/my apps/tarnbeck\" --capture";
    // Without the C++ escapes the path is /opt/$x`y"z\/tarnbeck. Dollar, backtick, double quote
    // and backslash keep a meaning inside a shell's double quotes, so each of them gets a
    // backslash in front.
    QTest::addRow("what sh expands inside quotes: escaped")
        << "/opt/$x`y\"z\\/tarnbeck"
        << "\"/opt/\\$x\\`y\\\"z\\\\/tarnbeck\" --capture";
}

void TestMainShortcut::capture_command() {
    QFETCH(QString, program);
    QFETCH(QString, command);
    QCOMPARE(app_main::shortcut::capture_command(program), command);
}

void TestMainShortcut::parse_accelerator_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Accelerator>>("accelerator");
    // The fields are ctrl, shift, alt, super and then the key's name, which is held in lower case.
    const Accelerator ours{true, true, false, false, "s"};
    QTest::addRow("GNOME's own spelling") << "<Control><Shift>s" << std::optional(ours);
    // Primary counts as Control, the order of the modifiers does not matter, and "S" is read as
    // "s". All three must hold for a key spelt differently to be recognised as taken.
    QTest::addRow("Primary, upper case, other order") << "<Shift><Primary>S" << std::optional(ours);
    QTest::addRow("Ctrl") << "<Ctrl><Shift>s" << std::optional(ours);
    QTest::addRow("Super and Alt")
        << "<Super><Alt>Print" << std::optional(Accelerator{false, false, true, true, "print"});
    QTest::addRow("empty") << "" << std::optional<Accelerator>();
    QTest::addRow("modifiers alone") << "<Control>" << std::optional<Accelerator>();
    // One unknown modifier rejects the whole text. Ignoring it would turn "<Fancy>s" into a plain
    // "s" and report a clash with the wrong key.
    QTest::addRow("an unknown modifier") << "<Fancy>s" << std::optional<Accelerator>();
    QTest::addRow("an unclosed bracket") << "<Control s" << std::optional<Accelerator>();
}

void TestMainShortcut::parse_accelerator() {
    QFETCH(QString, text);
    QFETCH(std::optional<Accelerator>, accelerator);
    QVERIFY(app_main::shortcut::parse_accelerator(text) == accelerator);
}

void TestMainShortcut::quoted_strings_data() {
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QStringList>("strings");
    QTest::addRow("a list") << "['<Super>a', '<Alt>b']" << QStringList{"<Super>a", "<Alt>b"};
    QTest::addRow("one string") << "'Tarnbeck'" << QStringList{"Tarnbeck"};
    // An empty list has no element to show its type, so GVariant's printed form puts the type in
    // front. None of that may be taken for a string.
    QTest::addRow("an empty typed list") << "@as []" << QStringList{};
    QTest::addRow("an escaped quote") << R"(['it\'s'])" << QStringList{"it's"};
    // Strings completed before the fault are still returned; only the unfinished "b" is lost.
    QTest::addRow("an unclosed quote is dropped") << "['a', 'b" << QStringList{"a"};
}

void TestMainShortcut::quoted_strings() {
    QFETCH(QString, printed);
    QFETCH(QStringList, strings);
    QCOMPARE(app_main::shortcut::quoted_strings(printed), strings);
}

void TestMainShortcut::notation_per_desktop_data() {
    QTest::addColumn<KeyCombination>("key");
    QTest::addColumn<QString>("gnome");
    QTest::addColumn<int>("kde");
    QTest::addColumn<QString>("sway");
    // The KDE number joins one bit for each modifier with the code of the key. Here Ctrl is
    // 0x04000000, Shift 0x02000000 and the capital S 0x53, which together make 0x06000053.
    QTest::addRow("the default") << hotkey_listener::DEFAULT_HOTKEY << "<Control><Shift>s"
                                 << (0x04000000 | 0x02000000 | 0x53) << "ctrl+shift+s";
    // sway calls Alt "mod1", and in the next row Super becomes "mod4".
    QTest::addRow("Ctrl+Alt+T") << keys("Ctrl+Alt+T") << "<Control><Alt>t"
                                << (0x04000000 | 0x08000000 | 0x54) << "ctrl+mod1+t";
    QTest::addRow("Super, a digit")
        << keys("Super+1") << "<Super>1" << (0x10000000 | 0x31) << "mod4+1";
    // The modifiers come out in a fixed order, whatever order they were typed in: Alt is given
    // before Shift here, but Shift precedes it in both texts. GNOME and sway get the name "slash",
    // KDE the character's code 0x2F.
    QTest::addRow("every modifier, punctuation by its X name")
        << keys("Ctrl+Alt+Shift+Super+/") << "<Control><Shift><Alt><Super>slash"
        << (0x04000000 | 0x02000000 | 0x08000000 | 0x10000000 | 0x2F)
        << "ctrl+shift+mod1+mod4+slash";
    // The small letter is U+00E9 and its capital U+00C9. KDE gets the capital's code, while the
    // other two keep the code of the letter as given.
    QTest::addRow("a Latin-1 letter: KDE's key is its capital")
        << keys("Alt+\u00e9") << "<Alt>U00E9" << (0x08000000 | 0xC9) << "mod1+U00E9";
    // The euro sign has no capital, so all three notations carry the same code, 20AC.
    QTest::addRow("past Latin-1") << keys("Ctrl+\u20ac") << "<Control>U20AC"
                                  << (0x04000000 | 0x20AC) << "ctrl+U20AC";
}

void TestMainShortcut::notation_per_desktop() {
    QFETCH(KeyCombination, key);
    QFETCH(QString, gnome);
    QFETCH(int, kde);
    QFETCH(QString, sway);
    QCOMPARE(app_main::shortcut::gnome_binding(key), gnome);
    QCOMPARE(app_main::shortcut::kde_key(key), kde);
    QCOMPARE(app_main::shortcut::sway_keys(key), sway);
    // What GNOME holds is read back as the same key, as the "taken" check reads it.
    const auto read = app_main::shortcut::parse_accelerator(gnome);
    // Has to come before the comparisons: a failing QVERIFY leaves the function, so an empty
    // optional is not dereferenced below.
    QVERIFY(read);
    QCOMPARE(read->ctrl, key.ctrl);
    QCOMPARE(read->shift, key.shift);
    QCOMPARE(read->alt, key.alt);
    QCOMPARE(read->super, key.super);
}

// sway and unknown desktops: the key is only told, in their notation.
void TestMainShortcut::told_where_nothing_is_written_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<KeyCombination>("key");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("lines");
    QTest::addRow("sway, the default")
        << "sway" << hotkey_listener::DEFAULT_HOTKEY << true
        << QStringList{"  bindsym ctrl+shift+s exec /usr/bin/tarnbeck --capture",
                       "To undo it, remove the 'bindsym ctrl+shift+s' line and reload again."};
    QTest::addRow("sway, a key of the user's")
        << "sway" << keys("Ctrl+Alt+T") << true
        << QStringList{"  bindsym ctrl+mod1+t exec /usr/bin/tarnbeck --capture",
                       "To undo it, remove the 'bindsym ctrl+mod1+t' line and reload again."};
    // The answer is not ok, because no shortcut works until the user acts. The text must still
    // contain everything needed to do it by hand: the key, and the command on a line of its own.
    QTest::addRow("another desktop: the key to bind by hand")
        << "Hyprland" << keys("Super+O") << false
        << QStringList{"Tarnbeck cannot set shortcuts on this desktop (XDG_CURRENT_DESKTOP="
                       "Hyprland); nothing was changed. In its keyboard settings, bind Super+O "
                       "to the command:",
                       "  /usr/bin/tarnbeck --capture"};
}

void TestMainShortcut::told_where_nothing_is_written() {
    QFETCH(QString, desktop);
    QFETCH(KeyCombination, key);
    QFETCH(bool, ok);
    QFETCH(QStringList, lines);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    const app_main::Told told = app_main::bind_shortcut(environment, PROGRAM, key);
    QCOMPARE(told.ok, ok);
    const QStringList said = told.text.split(u'\n', Qt::SkipEmptyParts);
    // The lines listed need only be among those said, so other advice may stand around them. Each
    // must match in full, including the two spaces that indent a command.
    for (const QString& line : lines)
        QVERIFY2(said.contains(line), qPrintable(told.text));
}

// What bind_gnome leaves in GNOME's settings, and what it says. The settings
// are a file in a folder of the test's own (GSettings' keyfile back end), on
// the schemas' defaults, which hold some keys of GNOME's own.
void TestMainShortcut::gnome_settings_written_data() {
    QTest::addColumn<KeyCombination>("key");
    QTest::addColumn<QList<QStringList>>("before"); // gsettings set arguments
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("said");    // the first line
    QTest::addColumn<QString>("binding"); // ours afterwards
    QTest::addColumn<QString>("list");    // custom-keybindings afterwards
    const QString ours = QStringLiteral("['%1']").arg(QLatin1StringView(OURS));
    // The key is spelt "<Primary><Alt>T", unlike the "<Control><Alt>t" that we write, so comparing
    // texts would miss the clash. The last entry puts the shortcut into the list, as the ones
    // before it only fill in its values.
    const QList<QStringList> other_holds_ctrl_alt_t{
        {custom(OTHER), "name", "other"},
        {custom(OTHER), "command", "true"},
        {custom(OTHER), "binding", "<Primary><Alt>T"},
        {MEDIA_KEYS, "custom-keybindings", QStringLiteral("['%1']").arg(OTHER)}};
    QTest::addRow("a free key of the user's, in GNOME's notation")
        << keys("Ctrl+Alt+T") << QList<QStringList>{} << true
        << "Bound Ctrl+Alt+T to '/usr/bin/tarnbeck --capture' as a GNOME custom shortcut named "
           "'Tarnbeck'."
        << "'<Control><Alt>t'" << ours;
    QTest::addRow("the default") << hotkey_listener::DEFAULT_HOTKEY << QList<QStringList>{} << true
                                 << "Bound Ctrl+Shift+S to '/usr/bin/tarnbeck --capture' as a "
                                    "GNOME custom shortcut named 'Tarnbeck'."
                                 << "'<Control><Shift>s'" << ours;
    // This relies on a default of the installed GNOME schema, as the next row does. The empty
    // binding and empty list expected at the end show that a refusal writes nothing.
    QTest::addRow("GNOME's own rotation lock holds Super+O")
        << keys("Super+O") << QList<QStringList>{} << false
        << "Super+O is already taken on this desktop, by 'rotate-video-lock-static' of "
           "org.gnome.settings-daemon.plugins.media-keys; nothing was changed. Free it under "
           "Settings > Keyboard > Keyboard Shortcuts, then run this again, or bind another key "
           "there to:"
        << "''"
        << "@as []";
    QTest::addRow("punctuation by its X name: the magnifier holds Alt+Super+=")
        << keys("Alt+Super+=") << QList<QStringList>{} << false
        << "Alt+Super+= is already taken on this desktop, by 'magnifier-zoom-in' of "
           "org.gnome.settings-daemon.plugins.media-keys; nothing was changed. Free it under "
           "Settings > Keyboard > Keyboard Shortcuts, then run this again, or bind another key "
           "there to:"
        << "''"
        << "@as []";
    QTest::addRow("another custom shortcut holds it, spelt its own way")
        << keys("Ctrl+Alt+T") << other_holds_ctrl_alt_t << false
        << "Ctrl+Alt+T is already taken on this desktop, by the custom shortcut 'other'; nothing "
           "was changed. Free it under Settings > Keyboard > Keyboard Shortcuts, then run this "
           "again, or bind another key there to:"
        << "''" << QStringLiteral("['%1']").arg(OTHER);
    // Our path is added behind the one already listed. Writing a list with ours alone would
    // silently switch off the user's other shortcut.
    QTest::addRow("what another key holds is no hindrance")
        << hotkey_listener::DEFAULT_HOTKEY << other_holds_ctrl_alt_t << true
        << "Bound Ctrl+Shift+S to '/usr/bin/tarnbeck --capture' as a GNOME custom shortcut "
           "named 'Tarnbeck'."
        << "'<Control><Shift>s'" << QStringLiteral("['%1', '%2']").arg(OTHER, OURS);
    // The entry is reused: the binding changes, and the list still holds our path once, not twice.
    QTest::addRow("ours moves to the new key")
        << keys("Ctrl+Alt+T")
        << QList<QStringList>{{custom(OURS), "name", "Tarnbeck"},
                              {custom(OURS), "command", "/usr/bin/tarnbeck --capture"},
                              {custom(OURS), "binding", "<Control><Shift>s"},
                              {MEDIA_KEYS, "custom-keybindings", ours}}
        << true
        << "Bound Ctrl+Alt+T to '/usr/bin/tarnbeck --capture' as a GNOME custom shortcut named "
           "'Tarnbeck'."
        << "'<Control><Alt>t'" << ours;
    // The stored "<Primary><Alt>t" means the same key as the one asked for. It must keep that
    // spelling; finding "<Control><Alt>t" here would show that it had been written again.
    QTest::addRow("ours already: nothing changed")
        << keys("Ctrl+Alt+T")
        << QList<QStringList>{{custom(OURS), "name", "Tarnbeck"},
                              {custom(OURS), "command", "/usr/bin/tarnbeck --capture"},
                              {custom(OURS), "binding", "<Primary><Alt>t"},
                              {MEDIA_KEYS, "custom-keybindings", ours}}
        << true
        << "Ctrl+Alt+T already runs '/usr/bin/tarnbeck --capture' on this desktop; nothing was "
           "changed."
        << "'<Primary><Alt>t'" << ours;
}

void TestMainShortcut::gnome_settings_written() {
    QFETCH(KeyCombination, key);
    QFETCH(QList<QStringList>, before);
    QFETCH(bool, ok);
    QFETCH(QString, said);
    QFETCH(QString, binding);
    QFETCH(QString, list);
    TARNBECK_REQUIRE(!test_support::find_program(QStringLiteral("gsettings")).isEmpty(),
                     QStringLiteral("gsettings"));
    // A new folder for every row, so no row sees what an earlier one stored.
    const QTemporaryDir config;
    QVERIFY(config.isValid());
    // gsettings is started without an environment of its own and inherits this one. Both variables
    // must therefore be set before the first call, or the rows would read and change the real
    // settings of whoever runs the tests.
    test_support::set_env("XDG_CONFIG_HOME", config.path());
    test_support::set_env("GSETTINGS_BACKEND", QStringLiteral("keyfile"));
    TARNBECK_REQUIRE(gsettings({"list-schemas"}).split(u'\n').contains(MEDIA_KEYS),
                     QStringLiteral("GNOME's media-keys schema (gnome-settings-daemon-common)"));
    // Entries are applied in the order listed. Success prints nothing for "set", so a text that
    // begins with a parenthesis can only be the failure made up by gsettings() above.
    for (const QStringList& arguments : before)
        QVERIFY(!gsettings(QStringList{"set"} + arguments).startsWith(u'('));

    const app_main::Told told =
        app_main::shortcut::bind_gnome(app_main::shortcut::capture_command(PROGRAM), key);
    QCOMPARE(told.ok, ok);
    const QStringList lines = told.text.split(u'\n', Qt::SkipEmptyParts);
    // value() gives an empty string when there is no such line, so a missing text fails the
    // comparison instead of reading past the end.
    QCOMPARE(lines.value(0), said);
    // A separate gsettings process does the reading, so this checks what has reached the settings
    // file and not just what bind_gnome holds in memory.
    QCOMPARE(gsettings({"get", custom(OURS), "binding"}), binding);
    QCOMPARE(gsettings({"get", MEDIA_KEYS, "custom-keybindings"}), list);
    // After a refusal there is no command of ours to look for and nothing to undo. The row where
    // the shortcut was ours already does come through here, so the undo line is expected there
    // too.
    if (ok) {
        QCOMPARE(gsettings({"get", custom(OURS), "command"}),
                 QStringLiteral("'/usr/bin/tarnbeck --capture'"));
        // The undo names the key it frees.
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("To undo it, remove 'Tarnbeck' (") +
                                           app_main::shortcut::key_text(key) + u')'),
                 qPrintable(told.text));
    }
}

// These cases need no windows, so a QCoreApplication will do and the tests can run without a
// desktop, even those about GNOME's settings.
QTEST_GUILESS_MAIN(TestMainShortcut)
#include "test_main_shortcut.moc"
