// The desktop shortcut command's readings: which desktop, the command it
// binds, and GSettings' printed values and key names.
#include "main/shortcut_p.h"

#include <QTest>

using app_main::shortcut::Accelerator;
using app_main::shortcut::Desktop;

Q_DECLARE_METATYPE(Desktop)
Q_DECLARE_METATYPE(std::optional<Accelerator>)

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
};

void TestMainShortcut::desktop_of_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("swaysock");
    QTest::addColumn<Desktop>("desktop");
    QTest::addRow("GNOME") << "GNOME"
                           << "" << Desktop::gnome;
    QTest::addRow("Ubuntu's GNOME, a list") << "ubuntu:GNOME"
                                            << "" << Desktop::gnome;
    QTest::addRow("KDE") << "KDE"
                         << "" << Desktop::kde;
    QTest::addRow("sway by name") << "sway"
                                  << "" << Desktop::sway;
    QTest::addRow("sway by its socket") << ""
                                        << "/run/user/1000/sway-ipc.sock" << Desktop::sway;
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
    QTest::addRow("a space: quoted") << "/opt/my apps/tarnbeck"
                                     << "\"/opt/my apps/tarnbeck\" --capture";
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
    const Accelerator ours = app_main::shortcut::OUR_KEY;
    QTest::addRow("GNOME's own spelling") << "<Control><Shift>s" << std::optional(ours);
    QTest::addRow("Primary, upper case, other order") << "<Shift><Primary>S" << std::optional(ours);
    QTest::addRow("Ctrl") << "<Ctrl><Shift>s" << std::optional(ours);
    QTest::addRow("Super and Alt")
        << "<Super><Alt>Print" << std::optional(Accelerator{false, false, true, true, "print"});
    QTest::addRow("empty") << "" << std::optional<Accelerator>();
    QTest::addRow("modifiers alone") << "<Control>" << std::optional<Accelerator>();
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
    QTest::addRow("an empty typed list") << "@as []" << QStringList{};
    QTest::addRow("an escaped quote") << R"(['it\'s'])" << QStringList{"it's"};
    QTest::addRow("an unclosed quote is dropped") << "['a', 'b" << QStringList{"a"};
}

void TestMainShortcut::quoted_strings() {
    QFETCH(QString, printed);
    QFETCH(QStringList, strings);
    QCOMPARE(app_main::shortcut::quoted_strings(printed), strings);
}

QTEST_GUILESS_MAIN(TestMainShortcut)
#include "test_main_shortcut.moc"
