// A recognition run to its end where a test needs its text at once.
#pragma once

#include "ocr_engine/engine.h"

#include <QImage>
#include <QString>
#include <stdexcept>

namespace recognise_now {

// A recognition that failed other than for want of Tesseract.
class RecognitionFailed : public std::runtime_error {
public:
    RecognitionFailed(ocr_engine::FailureKind kind, const QString& message);
    const ocr_engine::FailureKind kind;
};

// The job's text, waited for in a local event loop. Throws
// ocr_engine::OcrUnavailableError or RecognitionFailed.
QString text_of(ocr_engine::Recognition& job);
QString text_of(ocr_engine::Engine& engine, const QImage& image,
                ocr_engine::ThenPrestart then = ocr_engine::ThenPrestart::no);

} // namespace recognise_now
