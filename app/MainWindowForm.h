#pragma once

#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

class LaserScanView;

namespace Ui {

// The main window holds the scan view alone; its bars exist but are hidden.
struct MainWindow {
    QWidget *centralWidget;
    QVBoxLayout *verticalLayout;
    ::LaserScanView *graphicsView;
    QMenuBar *menuBar;
    QToolBar *mainToolBar;
    QStatusBar *statusBar;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
};

}  // namespace Ui
