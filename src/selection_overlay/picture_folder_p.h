// KDE's Screenshot portal saves its picture in the user's pictures folder
// before handing it out, and answers "cancelled" when it cannot.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace selection_overlay {

// On KDE, makes the user's XDG pictures folder when it is missing: a
// standard folder that the desktop's portal needs. Elsewhere nothing.
void prepare_picture_folder(const QProcessEnvironment& environment);

// What a refusal means here: on KDE with no writable pictures folder, that
// the portal could not save its picture; otherwise the desktop's no.
QString refusal_message(const QProcessEnvironment& environment);

} // namespace selection_overlay
