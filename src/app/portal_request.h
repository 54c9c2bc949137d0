// One call of an xdg-desktop-portal method whose answer comes later, as the
// Response signal of an org.freedesktop.portal.Request object.
#pragma once

#include <QDBusConnection>
#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <chrono>

namespace app_portal {

inline constexpr QLatin1StringView SERVICE{"org.freedesktop.portal.Desktop"};
inline constexpr QLatin1StringView PATH{"/org/freedesktop/portal/desktop"};

// A token for handle_token or session_handle_token, new at each call.
QString new_token();

// Where the portal puts its object of a kind ("request", "session") for a
// token: under our unique bus name, without its colon and with its dots as
// underscores.
QString object_path(const QDBusConnection& bus, QStringView kind, const QString& token);

class PortalRequest final : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        no_portal,  // no bus, no portal on it, or one without the interface
        time_limit, // no answer in time
    };
    Q_ENUM(Failure)

    struct Limits {
        // For the call itself, which a working portal answers at once with
        // the Request's path.
        std::chrono::milliseconds call{5000};
        // For the Response, counted from the call: the portal may be asking
        // the user meanwhile.
        std::chrono::milliseconds answer{5000};
    };

    explicit PortalRequest(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalRequest() override;
    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;

    // Calls method of interface on the portal. The last argument is the
    // options map; handle_token is added to it. One request per object.
    // Answers with one responded or one failed, always from the event loop.
    // After failed(time_limit) it still listens, until cancelled or
    // destroyed: a late Response still comes, as responded.
    void start(const QString& interface, const QString& method, QList<QVariant> arguments,
               Limits limits);

    // Stops listening; no signal comes after this.
    void cancel();

Q_SIGNALS:
    void responded(uint response, const QVariantMap& results);
    void failed(app_portal::PortalRequest::Failure failure);

private Q_SLOTS:
    void on_response(uint response, const QVariantMap& results);

private:
    enum class State { idle, waiting, late, done };

    bool subscribe(const QString& path);
    void unsubscribe();
    void on_reply(const QDBusMessage& reply);
    void give_up(Failure failure);

    QDBusConnection bus;
    State state = State::idle;
    QString subscribed_path;
    QTimer deadline;
};

} // namespace app_portal
