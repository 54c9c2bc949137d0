/*
 * Polls from a timer, which still fires inside the nested event loop of a blocking exec(), so call
 * it before opening the box.
 */
#include "modal_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace modal_boxes {

void on_next_modal(QObject* owner, std::function<void(QWidget*)> inspect) {
    auto* const timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect] {
        QWidget* const modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before inspect runs, so an inspect that spins the event loop is not entered
        // again.
        timer->stop();
        timer->deleteLater();
        inspect(modal);
        if (auto* const box = qobject_cast<QMessageBox*>(modal);
            box && box->button(QMessageBox::Ok))
            box->button(QMessageBox::Ok)->click();
        else if (auto* const dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    timer->start();
}

} // namespace modal_boxes
