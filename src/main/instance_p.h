// The instance socket's platform pieces: where it lives and who is at the
// other end. One implementation per platform, instance_place_*.cpp.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>

namespace app_main {

// The display part of the socket's name: what a file name may hold.
QString instance_display(const QProcessEnvironment& environment);

// Whether the process at the other end of a connected local socket runs as
// this user; only then is anything sent to it or taken from it.
bool peer_is_this_user(qintptr descriptor);

} // namespace app_main
