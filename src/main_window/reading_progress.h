// How far a long recognition is, along the foot of the text box: a thin
// bar, "3 of 8 parts" and a Stop button. It shows only once a recognition
// has run for about a second, and goes the moment it ends. It lies over the
// box rather than in the window's layout, which stays as it is.
#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>

class QLabel;
class QProgressBar;
class QPushButton;

namespace main_window {

inline constexpr std::chrono::milliseconds PROGRESS_DELAY{1000};
inline constexpr auto READING_STOPPED = "Reading stopped.";

class ReadingProgress : public QWidget {
    Q_OBJECT
public:
    // Lies along the foot of `box`, a child of the box's parent.
    explicit ReadingProgress(QWidget* box);

    // A recognition has begun: shown after PROGRESS_DELAY unless it ends.
    void begin();
    // Parts read of the total; one part has no count, only a busy bar.
    void update(int done, int total);
    // Hidden at once.
    void end();

Q_SIGNALS:
    void stop_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* const box;
    QProgressBar* bar = nullptr;
    QLabel* count = nullptr;
    QPushButton* stop = nullptr;
    QTimer delay;
};

} // namespace main_window
