// The application's one window.
#pragma once

#include <QWidget>

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();
};
