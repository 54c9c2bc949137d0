// Screen-like images with known text, drawn with QPainter: tables, list
// dialogs, forms, prose in columns, paragraphs, code, in several fonts,
// sizes and themes. The accuracy benchmark reads all of them; the
// recognition tests pick a few by name.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace rendered_cases {

struct Theme {
    const char* name;
    QColor paper;
    QColor ink;
    QColor line;   // rules and borders
    QColor accent; // header bars, stripes, selection
};

enum class ThemeKind { light, dark, coloured };

struct Case {
    QString kind; // "table", "bordered table", "list dialog", "form", ...
    QString name; // unique, says what it shows
    ThemeKind theme = ThemeKind::light;
    QImage image;
    // What a reader would type, line by line; compare after simplifying
    // whitespace.
    QString text;
    QColor paper; // the background
};

// Every case of the benchmark's set, in a fixed order.
std::vector<Case> all_cases();

// The case cut to its ink, with `margin` pixels of its background left.
Case cut_tight(const Case& c, int margin);

// The character error rate: edit distance over the reference's length,
// both with their whitespace simplified.
double character_error_rate(const QString& reference, const QString& recognised);
// The edit distance alone (same simplification), for totals over many cases.
int edit_distance(const QString& reference, const QString& recognised);
QString simplified_reference(const QString& text);

} // namespace rendered_cases
