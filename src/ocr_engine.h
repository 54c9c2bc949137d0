// Finding Tesseract and turning a captured image into text.
#pragma once

#include <QString>
#include <stdexcept>

class QImage;

namespace ocr_engine {

// No Tesseract program can be used; the message is written for the user.
class OcrUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Tesseract ran but failed: the message carries its exit status and stderr.
class TesseractError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a call starts the next call's Tesseract while its own one works
// (for a caller that already knows another image follows).
enum class ThenPrestart { no, yes };

// Recognises the text in the image; trimmed, possibly empty. Blocks until
// Tesseract has finished (once, or twice when the first run finds nothing).
// Throws OcrUnavailableError or TesseractError.
QString qimage_to_text(const QImage& qimage);
QString qimage_to_text(const QImage& qimage, ThenPrestart then);

// Starts the next recognition's Tesseract now, so that it loads its model
// while the user is still choosing the area; qimage_to_text then hands its
// image to this waiting process. At most one waits at a time; if Tesseract
// cannot be found or started this does nothing and says nothing (the next
// qimage_to_text reports it). Call when a selection opens.
void prestart_tesseract();

// Ends and reaps the waiting process, if any. Call when a selection is
// cancelled or the window closes; the end of the application also does it.
void discard_prestarted_tesseract();

} // namespace ocr_engine
