// Tesseract for the benchmarks' own top level: a bare process waited for
// with blocking calls, and a whole recognition waited for in a local loop.
#pragma once

#include "ocr_engine/engine.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace bench_tesseract {

// Started as the app starts its runs: image on stdin, one OpenMP thread.
inline std::unique_ptr<QProcess> start_tesseract(const QString& program,
                                                 const QStringList& options) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    process->start(program,
                   QStringList{QStringLiteral("stdin"), QStringLiteral("stdout")} + options);
    if (!process->waitForStarted())
        throw std::runtime_error("tesseract could not be started");
    return process;
}

inline void hand_image(QProcess& process, const QByteArray& image) {
    process.write(image);
    process.closeWriteChannel();
}

inline QString finish_tesseract(QProcess& process) {
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("tesseract failed");
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text the app would get for the image, through the engine.
inline QString recognise(ocr_engine::Engine& engine, const QImage& image) {
    const std::unique_ptr<ocr_engine::Recognition> job(engine.recognise(image));
    QString text;
    bool failed = false;
    QEventLoop loop;
    QObject::connect(job.get(), &ocr_engine::Recognition::finished, &loop,
                     [&](const QString& read) {
                         text = read;
                         loop.quit();
                     });
    QObject::connect(job.get(), &ocr_engine::Recognition::failed, &loop, [&] {
        failed = true;
        loop.quit();
    });
    loop.exec();
    if (failed)
        throw std::runtime_error("recognition failed");
    return text;
}

} // namespace bench_tesseract
