#include "private_bus.h"

#include "test_support.h"

#include <QFile>
#include <QTest>
#include <cstring>

namespace test_support {

namespace {

// A session bus that starts no service of its own accord.
constexpr const char* BUS_CONFIG =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// ends_with_input: the program quits cleanly when its input ends, as the fake
// portal does; otherwise (the bus daemon) it gets a signal at once.
void stop(QProcess& process, bool ends_with_input = false) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (ends_with_input && process.waitForFinished(3000))
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
    : process(std::make_unique<QProcess>()) {
    const QString daemon = find_program(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        error_text = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // The standard session configuration would start the real portal, from
    // its service file, when a test calls a portal that is not there.
    QFile config(config_dir.filePath(QStringLiteral("session.conf")));
    if (!config_dir.isValid() || !config.open(QIODevice::WriteOnly) ||
        config.write(BUS_CONFIG) != qsizetype(std::strlen(BUS_CONFIG))) {
        error_text = QStringLiteral("cannot write the bus configuration");
        return;
    }
    config.close();
    process->start(daemon, {QStringLiteral("--config-file=") + config.fileName(),
                            QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1")});
    // The address is its first line, printed once the bus listens.
    while (!process->canReadLine() && process->waitForReadyRead(5000)) {
    }
    bus_address = QString::fromUtf8(process->readLine()).trimmed();
    if (bus_address.isEmpty()) {
        error_text = QStringLiteral("dbus-daemon printed no address: ") +
                     QString::fromLocal8Bit(process->readAllStandardError());
        stop(*process);
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    stop(*process);
}

FakePortal::FakePortal(const QString& bus_address, const QStringList& arguments)
    : process(std::make_unique<QProcess>()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(TARNBECK_FAKE_PORTAL), arguments);
    is_ready = wait_for(QStringLiteral("ready"));
}

FakePortal::~FakePortal() {
    stop(*process, true);
}

QStringList FakePortal::lines() {
    while (process->canReadLine())
        printed.append(QString::fromUtf8(process->readLine()).trimmed());
    return printed;
}

bool FakePortal::wait_for(const QString& line, int timeout_ms) {
    return QTest::qWaitFor([&] { return lines().contains(line); }, timeout_ms);
}

void FakePortal::command(const QByteArray& line) {
    process->write(line + '\n');
    process->waitForBytesWritten(1000);
}

} // namespace test_support
