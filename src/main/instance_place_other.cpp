// The instance socket elsewhere: a bare name, which Qt makes a named pipe
// (Windows) or a socket in the temporary folder.
#include "main/instance.h"
#include "main/instance_p.h"

namespace app_main {

QString instance_server_name(const QProcessEnvironment& environment, QString*) {
    QString user = environment.value(QStringLiteral("USER"));
    if (user.isEmpty())
        user = environment.value(QStringLiteral("USERNAME"));
    return QStringLiteral("tarnbeck-") + user + u'-' + instance_display(environment);
}

bool peer_is_this_user(qintptr) {
    // A named pipe is the user's own unless made otherwise.
    return true;
}

} // namespace app_main
