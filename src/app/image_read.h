// Reading an image file of ours, whatever its size up to a bound of our own.
#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace app_image {

// The largest decoded image we read, in MiB. Qt's own guard (128 MiB, some
// 33 million pixels) stops below a 7680 x 4800 desktop.
inline constexpr int MAX_IMAGE_MIB = 1024;

// Reads one image from device with Qt's allocation limit at MAX_IMAGE_MIB,
// then puts the caller's limit back. Null when it cannot, with the reason in
// *error if given.
QImage read_image(QIODevice& device, QString* error = nullptr);

} // namespace app_image
