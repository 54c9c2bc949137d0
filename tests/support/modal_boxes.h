// Answering the modal boxes and dialogs a window opens while a test waits.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

namespace modal_boxes {

// Runs `inspect` on the next modal widget to open, then presses its OK
// button (or rejects it). The poll dies with `owner`, so a box that never
// opens cannot leak into later tests.
void on_next_modal(QObject* owner, std::function<void(QWidget*)> inspect);

} // namespace modal_boxes
