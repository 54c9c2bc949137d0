// A system-wide hotkey that reports itself as a Qt signal.
#pragma once

#include <QObject>
#include <QString>

class GlobalHotkey : public QObject {
    Q_OBJECT
public:
    explicit GlobalHotkey(QString hotkey_str = QStringLiteral("<ctrl>+<shift>+s"));
    void start();
    void stop();

Q_SIGNALS:
    void triggered();

private:
    QString hotkey_str;
};
