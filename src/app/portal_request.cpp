/*
 * Makes one portal method call over D-Bus and turns its two-stage answer, a method reply followed
 * by a Response signal, into Qt signals. start() subscribes to the path where the Request object
 * is expected, then sends the call and starts the deadline. on_reply() corrects the subscription
 * if the portal names another path, and on_response() delivers the result. They all go by state,
 * which runs from idle to waiting and then to done, or to late after a time limit, when a Response
 * is still accepted.
 */
#include "app/portal_request.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QRandomGenerator>

namespace app_portal {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="tarnbeck.portal=true").
Q_LOGGING_CATEGORY(request_log, "tarnbeck.portal", QtWarningMsg)

constexpr QLatin1StringView REQUEST_INTERFACE{"org.freedesktop.portal.Request"};

// The call itself ran out of time: the portal is there but does not answer.
bool timed_out(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

} // namespace

QString new_token() {
    return QStringLiteral("tarnbeck%1").arg(QRandomGenerator::global()->generate());
}

QString object_path(const QDBusConnection& bus, QStringView kind, const QString& token) {
    // With the unique name ":1.42", kind "request" and token "tarnbeck7" the path ends in
    // "/request/1_42/tarnbeck7". It has to match the portal's own rule exactly, or the early
    // subscription hears nothing.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return PATH + u'/' + kind + u'/' + sender + u'/' + token;
}

PortalRequest::PortalRequest(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus(std::move(bus)) {
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this] {
        if (state == State::waiting)
            give_up(Failure::time_limit);
    });
}

PortalRequest::~PortalRequest() {
    unsubscribe();
}

void PortalRequest::start(const QString& interface, const QString& method,
                          QList<QVariant> arguments, Limits limits) {
    // State never goes back to idle, so a second start() is ignored, even after cancel().
    if (state != State::idle)
        return;
    state = State::waiting;
    const QString token = new_token();
    // Subscribed before the call: a fast portal may answer before the call
    // returns.
    if (!bus.isConnected() || arguments.isEmpty() ||
        !subscribe(object_path(bus, u"request", token))) {
        // Answered later all the same, like every other outcome.
        QTimer::singleShot(0, this, [this] {
            // cancel() may have run before this timer fires; state is then done and no signal may
            // follow.
            if (state == State::waiting)
                give_up(Failure::no_portal);
        });
        return;
    }
    // The cast yields a copy of the map, so it must be put back into the list after the token is
    // added. Without the token the portal would not use the path subscribed above.
    QVariantMap options = qvariant_cast<QVariantMap>(arguments.back());
    options.insert(QStringLiteral("handle_token"), token);
    arguments.back() = options;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(call, static_cast<int>(limits.call.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                // Deferred, because the watcher is still emitting its signal and its reply is read
                // on the next line.
                finished->deleteLater();
                on_reply(finished->reply());
            });
    deadline.start(limits.answer);
}

void PortalRequest::cancel() {
    // The D-Bus call itself is not withdrawn; with state at done, on_reply() ignores a reply that
    // still arrives.
    deadline.stop();
    unsubscribe();
    state = State::done;
}

bool PortalRequest::subscribe(const QString& path) {
    // At most one path is subscribed at a time, and subscribed_path is non-empty only while its
    // connection exists.
    unsubscribe();
    const bool ok = bus.connect(SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                                SLOT(on_response(uint, QVariantMap)));
    if (ok)
        subscribed_path = path;
    return ok;
}

void PortalRequest::unsubscribe() {
    if (subscribed_path.isEmpty())
        return;
    bus.disconnect(SERVICE, subscribed_path, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                   SLOT(on_response(uint, QVariantMap)));
    subscribed_path.clear();
}

void PortalRequest::on_reply(const QDBusMessage& reply) {
    // The Response can overtake the method reply, and state is then already done. A late reply
    // still matters, since it may name another path to listen on.
    if (state != State::waiting && state != State::late)
        return;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        qCInfo(request_log) << reply.member() << "failed:" << error.name() << error.message();
        if (state == State::late) {
            cancel(); // nothing more will come
            return;
        }
        // A call that timed out leads to late and keeps the subscription; any other error, such as
        // an unknown interface, ends the request.
        give_up(timed_out(error) ? Failure::time_limit : Failure::no_portal);
        return;
    }
    // A reply without arguments gives an invalid QVariant and so an empty path, which leaves the
    // predicted subscription in place.
    const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    // Portals older than handle_token put the Request elsewhere.
    if (handle.isEmpty() || handle == subscribed_path || subscribe(handle))
        return;
    // In the late state failed() has already been emitted, so the request ends without a second
    // one.
    if (state == State::late)
        cancel();
    else
        give_up(Failure::no_portal);
}

void PortalRequest::on_response(uint response, const QVariantMap& results) {
    if (state != State::waiting && state != State::late)
        return;
    // Done before emitting, so that neither the deadline nor a repeated Response can produce
    // another signal.
    cancel();
    // Last statement: the receiver may destroy this request.
    Q_EMIT responded(response, results);
}

void PortalRequest::give_up(Failure failure) {
    deadline.stop();
    if (failure == Failure::time_limit) {
        // Still listening: whatever the portal hands out late is still told.
        state = State::late;
    } else {
        unsubscribe();
        state = State::done;
    }
    // Last statement: the receiver may destroy this request.
    Q_EMIT failed(failure);
}

} // namespace app_portal
