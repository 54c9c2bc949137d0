// A private D-Bus session bus and a fake desktop portal on it, for tests of
// the parts that talk to xdg-desktop-portal.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace test_support {

// dbus-daemon --session on a socket of its own, stopped when destroyed.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool running() const { return !bus_address.isEmpty(); }
    QString address() const { return bus_address; }
    QString error() const { return error_text; }

private:
    QTemporaryDir config_dir;
    std::unique_ptr<QProcess> process;
    QString bus_address;
    QString error_text;
};

// tests/fakes/fake_portal on a bus (see its header for the arguments).
// Destroying it ends the fake and with it its portal.
class FakePortal {
public:
    FakePortal(const QString& bus_address, const QStringList& arguments);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Whether it owns the portal's name.
    bool ready() const { return is_ready; }
    // Every line it printed so far (the event loop runs meanwhile).
    QStringList lines();
    // Runs the event loop until the fake has printed this line, at most timeout_ms.
    bool wait_for(const QString& line, int timeout_ms = 5000);
    void command(const QByteArray& line);

private:
    std::unique_ptr<QProcess> process;
    QStringList printed;
    bool is_ready = false;
};

} // namespace test_support
