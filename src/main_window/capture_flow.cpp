#include "main_window/capture_flow.h"

#include "main_window/closing_animation_p.h"
#include "main_window/off_screen_p.h"
#include "main_window/reading_progress.h"
#include "selection_overlay/session.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QTimer>
#include <chrono>
#include <utility>

namespace {

// Silent unless asked for (QT_LOGGING_RULES="tarnbeck.capture=true").
Q_LOGGING_CATEGORY(capture_log, "tarnbeck.capture", QtWarningMsg)

} // namespace

CaptureFlow::CaptureFlow(QObject* parent)
    : QObject(parent)
    , animations(new main_window::DesktopAnimations(this)) {}

CaptureFlow::~CaptureFlow() {
    shut_down();
}

void CaptureFlow::request(QWindow* on_screen) {
    if (selecting())
        return;
    if (reading()) {
        request_waiting = true;
        return;
    }
    pending = true;
    // The screens are frozen only once the window is off them.
    if (on_screen)
        main_window::hide_at_once(on_screen);
    Q_EMIT leaving();
    if (on_screen) {
        const auto animation = main_window::closing_animation(
            {QProcessEnvironment::systemEnvironment(),
             QGuiApplication::platformName() == QStringLiteral("xcb"), animations->animates()});
        animations->refresh(); // for the next time
        qCInfo(capture_log) << "the window leaves the screen; the desktop animates it for"
                            << animation.count() << "ms";
        main_window::when_off_screen(on_screen, this, animation, [this] { start_session(); });
    } else
        QTimer::singleShot(0, this, &CaptureFlow::start_session);
}

void CaptureFlow::start_session() {
    if (!pending)
        return; // shut down while the window left
    pending = false;
    session = new SelectionSession(make_grabber());
    session->setParent(this); // so a session still open at the end goes with the flow
    connect(session, &SelectionSession::captured, this, &CaptureFlow::on_captured);
    connect(session, &SelectionSession::cancelled, this, &CaptureFlow::on_cancelled);
    // While the pointer rests mid-drag, the crop it would deliver is read ahead.
    connect(session, &SelectionSession::resting, this,
            [this](const QImage& crop) { ocr.speculate(crop); });
    connect(session, &SelectionSession::selection_changed, this,
            [this] { ocr.abandon_speculation(); });
    // Tesseract loads its model while the user drags.
    ocr.prestart_tesseract();
    session->start();
}

void CaptureFlow::release_session() {
    // The session is still emitting the signal that brought us here.
    if (session)
        session->deleteLater();
    session = nullptr;
}

void CaptureFlow::on_cancelled() {
    // A grab that failed is no cancel of the user's: say what went wrong.
    const QString failure = session ? session->failure() : QString();
    release_session();
    ocr.discard_prestarted_tesseract();
    Q_EMIT returning();
    Q_EMIT status(failure.isEmpty() ? QString(CANCELLED_STATUS) : failure);
}

void CaptureFlow::on_captured(const QImage& image) {
    release_session();
    Q_EMIT returning();
    Q_EMIT status(QStringLiteral("Reading text from the selected area..."));
    Q_EMIT reading_started();
    job = ocr.recognise(image);
    connect(job, &ocr_engine::Recognition::finished, this, &CaptureFlow::on_text);
    connect(job, &ocr_engine::Recognition::failed, this, &CaptureFlow::on_failure);
    connect(job, &ocr_engine::Recognition::progressed, this, &CaptureFlow::progressed);
}

void CaptureFlow::stop_reading() {
    if (!job)
        return;
    job->cancel();
    end_reading();
    Q_EMIT status(QLatin1StringView(main_window::READING_STOPPED));
    after_reading(false);
}

void CaptureFlow::on_text(const QString& text) {
    end_reading();
    if (text.isEmpty())
        Q_EMIT status(QStringLiteral("No text was recognized in that area."));
    else
        Q_EMIT text_read(text);
    after_reading(!text.isEmpty());
}

void CaptureFlow::on_failure(const ocr_engine::Failure& failure) {
    end_reading();
    Q_EMIT failed(failure);
    after_reading(false);
}

void CaptureFlow::after_reading(bool got_text) {
    Q_EMIT reading_ended(got_text);
    if (std::exchange(request_waiting, false))
        Q_EMIT waiting_request_due();
}

void CaptureFlow::end_reading() {
    // The job is emitting: it goes once the event loop is back.
    if (job)
        job->deleteLater();
    job = nullptr;
}

void CaptureFlow::shut_down() {
    pending = false;
    request_waiting = false;
    if (job) {
        // Its processes are reaped by the cancel; the object goes later, as
        // this may run inside one of its engine's signals.
        job->cancel();
        end_reading();
    }
    if (session) {
        // Nobody is left to hear how it ends.
        session->disconnect(this);
        session->cancel();
    }
    release_session();
    ocr.discard_prestarted_tesseract();
}
