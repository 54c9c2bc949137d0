// Freezing every screen and letting the user drag a rectangle over it.
#pragma once

#include <QImage>
#include <QObject>

class SelectionSession : public QObject {
    Q_OBJECT
public:
    SelectionSession();
    void start();

Q_SIGNALS:
    void captured(const QImage& image);
    void cancelled();
};
