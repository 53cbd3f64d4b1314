#pragma once

#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/devices/DeviceListDiscovery.h"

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
    // The scan view's device list discovers scanners with `discovery`.
    void setupUi(QMainWindow *window, DeviceListDiscovery discovery);
    void retranslateUi(QMainWindow *window);
};

}  // namespace Ui
