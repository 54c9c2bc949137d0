// Test access to start-up and the self-test's pieces.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace app_main {

inline constexpr QLatin1StringView SELFTEST_SWITCH{"--selftest"};
inline constexpr QLatin1StringView DEFAULT_RESULT_FILE{"selftest_result.txt"};

// The result path when the raw arguments (program first) ask for the
// self-test: the argument after the first "--selftest", whatever it is, or
// the default file when the switch comes last. Empty means no file.
std::optional<QString> selftest_output_path(const QStringList& arguments);

// Whether the self-test must fall back to the offscreen platform: on a
// display-server system with no platform chosen and no display to use.
bool needs_offscreen_platform(const QProcessEnvironment& environment);

// The text in its quoted form: delimited, escaped, never a raw line break.
QString quoted(QStringView text);

// An error as its kind's name and its quoted message in parentheses.
QString error_representation(QStringView kind, QStringView message);

// The text in UTF-8 with every line feed written as the given separator.
QByteArray with_line_ends(QStringView text, QStringView separator);

// The line separator of the platform's text files.
QStringView platform_line_separator();

} // namespace app_main
