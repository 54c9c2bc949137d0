// One capture after another: the request, the wait while the window leaves
// the screen, the selection, and the recognition of what was selected. The
// window shows what the flow tells it through signals.
#pragma once

#include "ocr_engine/engine.h"
#include "selection_overlay/grabber.h"
#include "selection_overlay/session.h"

#include <QImage>
#include <QLatin1StringView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QWindow;
namespace main_window {
class DesktopAnimations;
}

// The status after a selection the user ended without a capture.
inline constexpr QLatin1StringView CANCELLED_STATUS{"Selection cancelled."};

class CaptureFlow : public QObject {
    Q_OBJECT
public:
    using GrabberFactory = std::function<std::unique_ptr<selection_overlay::ScreenGrabber>()>;

    explicit CaptureFlow(QObject* parent = nullptr);
    ~CaptureFlow() override;

    // Starts a selection, unless one is under way. While text is being read,
    // the request waits until the reading ends (one request, however many
    // came). The window still on screen, if any, is first waited for until
    // it has left it; with none the selection starts at once.
    void request(QWindow* on_screen);
    // Ends everything at once: the selection, the reading, the waiting
    // request and every Tesseract process.
    void shut_down();
    // Ends the reading at once at the user's word: its processes are killed
    // and reaped, nothing is added and no failure is told, only that it
    // stopped. Does nothing when nothing is being read.
    void stop_reading();

    // A selection has been asked for or is open.
    bool selecting() const { return pending || session; }
    // Text is being read.
    bool reading() const { return job != nullptr; }

    // Where each session gets its screen images; tests hand in fakes.
    void set_grabber_factory(GrabberFactory factory) { make_grabber = std::move(factory); }
    ocr_engine::Engine& engine() { return ocr; }
    SelectionSession* current_session() const { return session.data(); }

Q_SIGNALS:
    // The window is to leave the screen for the selection, remembering
    // where the user was.
    void leaving();
    // The selection is over: the window is to come back.
    void returning();
    // A capture was delivered and is being read.
    void reading_started();
    void status(const QString& text);
    // Text read from a capture, never empty.
    void text_read(const QString& text);
    void failed(const ocr_engine::Failure& failure);
    // Parts of a large capture read so far, of the total.
    void progressed(int done, int total);
    // The recognition is over, however it ended; with text or without.
    void reading_ended(bool got_text);
    // A request that waited for the reading is to be made now.
    void waiting_request_due();

private:
    void start_session();
    void release_session();
    void on_cancelled();
    void on_captured(const QImage& image);
    void on_text(const QString& text);
    void on_failure(const ocr_engine::Failure& failure);
    void end_reading();
    void after_reading(bool got_text);

    ocr_engine::Engine ocr;
    GrabberFactory make_grabber = selection_overlay::make_screen_grabber;
    QPointer<SelectionSession> session;
    // Accepted request waiting for the window to leave; counts as selecting.
    bool pending = false;
    // A request that came while text was being read.
    bool request_waiting = false;
    QPointer<ocr_engine::Recognition> job;
    // Whether the desktop animates the window's leaving.
    main_window::DesktopAnimations* const animations;
};
