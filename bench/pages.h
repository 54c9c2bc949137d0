// Rendered pages of prose with the text they show, for the speed and
// accuracy benchmarks of large crops.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace bench_support {

struct Page {
    QImage image;
    QString text; // what the page shows, in reading order
};

// Paragraphs of prose in DejaVu Sans of `pixel_size` on white, `columns`
// side by side (a title across them above when there are two or more),
// 40 pixels of margin, until the page is full; the prose begins at its
// `first_word`th word.
Page prose_page(QSize size, int pixel_size, int columns = 1, int first_word = 0);

// Insertions, deletions and substitutions that make one text the other.
int edit_distance(const QString& a, const QString& b);

// Edit distance between the texts with every run of whitespace made one
// space, over the reference's length: how a reading differs in its
// characters, whatever its line breaks.
double character_error_rate(const QString& reading, const QString& reference);

} // namespace bench_support
