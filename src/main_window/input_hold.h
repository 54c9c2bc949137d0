// Keeps user input aside while recognition waits, but lets a close request
// from the window manager through.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

class QEvent;

// Recognition waits in an event loop that excludes user input, and the
// window system counts the window manager's close request as input too,
// so on its own that request would wait for Tesseract. While an InputHold
// lives, every 100 ms it runs the pending events once with each user input
// event for a window taken aside, so a close request arrives at once; the
// input taken aside is posted back to its window, in order, when the hold
// ends, and is handled then as if it had waited in the queue.
class InputHold : public QObject {
public:
    InputHold();
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    // Forgets the input taken aside (its window was closed meanwhile).
    void drop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void let_close_through();

    QTimer timer;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};
