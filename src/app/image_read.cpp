#include "app/image_read.h"

#include <QImageReader>

namespace app_image {

QImage read_image(QIODevice& device, QString* error) {
    // The limit is global: this relies on images being read on one thread.
    const int saved = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(MAX_IMAGE_MIB);
    QImageReader reader(&device);
    QImage image = reader.read();
    QImageReader::setAllocationLimit(saved);
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

} // namespace app_image
