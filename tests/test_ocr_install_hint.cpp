// What the "OCR unavailable" box tells a Linux user: the install line of the
// package manager of the system that os-release describes.
#include "ocr_engine/install_hint_p.h"

#include <QObject>
#include <QTest>

namespace {

// Ends in a blank line; each install text below ends in a newline and HINT starts with one, so a
// blank line sets off the hint too.
const QString HEADING = QStringLiteral("Tesseract OCR was not found on this computer.\n\n");
const QString HINT = QStringLiteral(
    "\nIf it's installed somewhere non-standard, set the TESSERACT_CMD environment variable to "
    "the full path of the tesseract executable.");
const QString APT =
    QStringLiteral("Install it with: sudo apt install tesseract-ocr tesseract-ocr-eng\n");
const QString DNF =
    QStringLiteral("Install it with: sudo dnf install tesseract tesseract-langpack-eng\n");
const QString PACMAN =
    QStringLiteral("Install it with: sudo pacman -S tesseract tesseract-data-eng\n");
const QString EVERY_FAMILY =
    QStringLiteral("Install it with your system's package manager:\n"
                   "Debian, Ubuntu: sudo apt install tesseract-ocr tesseract-ocr-eng\n"
                   "Fedora: sudo dnf install tesseract tesseract-langpack-eng\n"
                   "Arch: sudo pacman -S tesseract tesseract-data-eng\n");

} // namespace

class TestOcrInstallHint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name and runs the test once for each row, so the
    // two must be renamed together.
    void names_the_system_s_package_manager_data();
    void names_the_system_s_package_manager();
};

void TestOcrInstallHint::names_the_system_s_package_manager_data() {
    QTest::addColumn<QByteArray>("os_release");
    QTest::addColumn<QString>("install");
    QTest::addRow("Debian") << QByteArray(
                                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                   "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n")
                            << APT;
    QTest::addRow("Ubuntu, like Debian")
        << QByteArray("NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n") << APT;
    QTest::addRow("Mint, like Ubuntu and Debian")
        << QByteArray("ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n") << APT;
    QTest::addRow("Fedora") << QByteArray("NAME=\"Fedora Linux\"\nID=fedora\nVERSION_ID=40\n")
                            << DNF;
    QTest::addRow("Rocky, like RHEL")
        << QByteArray("ID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n") << DNF;
    QTest::addRow("Arch") << QByteArray("NAME=\"Arch Linux\"\nID=arch\n") << PACMAN;
    QTest::addRow("Manjaro, like Arch, single quotes")
        << QByteArray("ID='manjaro'\nID_LIKE='arch'\n") << PACMAN;
    // ID_LIKE stands first in the file and names Debian, yet ID decides: neither the order of the
    // lines nor the likeness may win over the system's own name.
    QTest::addRow("its own family before the one it is like")
        << QByteArray("ID_LIKE=debian\nID=fedora\n") << DNF;
    QTest::addRow("openSUSE: no family known") << QByteArray("ID=\"opensuse-tumbleweed\"\n"
                                                             "ID_LIKE=\"opensuse suse\"\n")
                                               << EVERY_FAMILY;
    QTest::addRow("no os-release at all") << QByteArray() << EVERY_FAMILY;
    // A search for "ID=" anywhere in a line would find debian in VERSION_ID, and a match on the
    // first two letters would find arch in IDENTITY. The empty ID names no family either.
    QTest::addRow("keys that only begin like ID")
        << QByteArray("VERSION_ID=debian\nIDENTITY=arch\nID=\n") << EVERY_FAMILY;
    // Both values contain a known name, arch and debian, so a plain substring search would wrongly
    // pick a package manager here.
    QTest::addRow("a word inside another is no family")
        << QByteArray("ID=archlinux-arm\nID_LIKE=debianish\n") << EVERY_FAMILY;
}

void TestOcrInstallHint::names_the_system_s_package_manager() {
    QFETCH(QByteArray, os_release);
    QFETCH(QString, install);
    // Compares the whole message, so a changed space or line break in any of its three pieces
    // fails every row.
    QCOMPARE(QString::fromStdString(ocr_engine::linux_not_found_message(os_release.toStdString())),
             HEADING + install + HINT);
}

QTEST_GUILESS_MAIN(TestOcrInstallHint)
#include "test_ocr_install_hint.moc"
