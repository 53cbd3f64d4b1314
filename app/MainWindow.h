#pragma once

#include <QMainWindow>

#include "gui/devices/DeviceListDiscovery.h"

namespace Ui {
struct MainWindow;
}

// The program's only window: the scan view fills it, the menu, tool and status bars are hidden.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // The device list discovers scanners with `discovery`; tests hand in one that stays off
    // the network.
    MainWindow(QWidget *parent, DeviceListDiscovery discovery);
    ~MainWindow() override;

private:
    Ui::MainWindow *form;
};
