#pragma once

#include <QMainWindow>

namespace Ui {
struct MainWindow;
}

// The program's only window: the scan view fills it, the menu, tool and status bars are hidden.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private:
    Ui::MainWindow *form;
};
