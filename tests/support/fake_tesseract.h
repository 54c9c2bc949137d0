// Reading what the fake Tesseract (tests/fakes/fake-tesseract.sh) logged,
// its environment, and the processes it leaves behind.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fake_tesseract {

// What the program says when no Tesseract can be found, written out here
// on its own so a change to the program's copy shows. On Linux it names
// this system's package manager (from /etc/os-release); elsewhere it gives
// the Windows and macOS steps.
QString not_found_message();

// Every variable the fakes read.
inline const QByteArray VARIABLES[] = {"FAKE_TESSERACT_LOG",
                                       "FAKE_TESSERACT_INPUT",
                                       "FAKE_TESSERACT_INPUT_DIR",
                                       "FAKE_TESSERACT_LOAD_SECONDS",
                                       "FAKE_TESSERACT_WORK_SECONDS",
                                       "FAKE_TESSERACT_TEXT",
                                       "FAKE_TESSERACT_PSM6_TEXT",
                                       "FAKE_TESSERACT_ECHO_SIZE",
                                       "FAKE_TESSERACT_FLOOD_KIB",
                                       "FAKE_TESSERACT_SKIP_INPUT",
                                       "FAKE_TESSERACT_STDERR",
                                       "FAKE_TESSERACT_EXIT",
                                       "FAKE_TESSERACT_CRASH",
                                       "FAKE_TESSERACT_SLEEP",
                                       "FAKE_TESSERACT_PSM4_TEXT",
                                       "FAKE_TESSERACT_PSM4_EXIT",
                                       "FAKE_TESSERACT_PSM3_WORK_SECONDS"};

// Unsets every variable in VARIABLES.
void unset_variables();

// The log's lines of one kind ("start" or "image").
QList<QByteArray> log_lines(const QString& path, const QByteArray& kind);

// "key=value" from a log line; "args", the last, runs to the end.
QByteArray field(const QByteArray& line, const QByteArray& key);

// The arguments of every run the log has seen, in order.
QStringList run_arguments(const QString& log);

// Present in /proc, zombies included: a reaped process is gone.
bool process_exists(qint64 pid);

// Every process whose parent is this one, from /proc/<pid>/stat.
QList<qint64> child_processes();

} // namespace fake_tesseract
