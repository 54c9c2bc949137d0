/*
 * Turns the asynchronous signals of a recognition into a return value or an exception by spinning
 * a local event loop until one arrives.
 */
#include "recognise_now.h"

#include <QEventLoop>
#include <memory>
#include <optional>

namespace recognise_now {

RecognitionFailed::RecognitionFailed(ocr_engine::FailureKind kind, const QString& message)
    : std::runtime_error(message.toStdString())
    , kind(kind) {}

QString text_of(ocr_engine::Recognition& job) {
    std::optional<QString> text;
    std::optional<ocr_engine::Failure> failure;
    QEventLoop loop;
    // With the loop as context, the connections end when it does, so the captured locals are not
    // touched after return.
    QObject::connect(&job, &ocr_engine::Recognition::finished, &loop, [&](const QString& read) {
        text = read;
        loop.quit();
    });
    QObject::connect(&job, &ocr_engine::Recognition::failed, &loop,
                     [&](const ocr_engine::Failure& why) {
                         failure = why;
                         loop.quit();
                     });
    // A job that signalled before the connections were made would leave this waiting.
    loop.exec();
    if (failure && failure->kind == ocr_engine::FailureKind::unavailable)
        throw ocr_engine::OcrUnavailableError(failure->message.toStdString());
    if (failure)
        throw RecognitionFailed(failure->kind, failure->message);
    return text.value_or(QString());
}

QString text_of(ocr_engine::Engine& engine, const QImage& image, ocr_engine::ThenPrestart then) {
    // Owned here, so the job is also deleted when text_of throws.
    const std::unique_ptr<ocr_engine::Recognition> job(engine.recognise(image, then));
    return text_of(*job);
}

} // namespace recognise_now
