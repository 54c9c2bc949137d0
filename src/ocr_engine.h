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

// Recognises the text in the image; trimmed, possibly empty.
// Throws OcrUnavailableError or TesseractError.
QString qimage_to_text(const QImage& qimage);

// A packaged run is one started from an installed copy; a run from the
// build tree (marked by the file "tarnbeck-development-run" beside the
// executable) is a development run.
bool is_packaged_run();

// The folder the application reads its own files from: the installed data
// folder where the packaging has one, else the executable's folder.
QString application_data_folder();

} // namespace ocr_engine
