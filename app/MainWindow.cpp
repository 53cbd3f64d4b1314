/*
 * Builds the window through its form and then hides the three bars, which exist only after
 * setupUi(). The destructor frees just the form struct; Qt's parent links free the widgets.
 */
#include "app/MainWindow.h"

#include <utility>

#include "app/MainWindowForm.h"

MainWindow::MainWindow(QWidget *parent) : MainWindow(parent, DeviceListDiscovery::product()) {}

MainWindow::MainWindow(QWidget *parent, DeviceListDiscovery discovery)
    : QMainWindow(parent), form(new Ui::MainWindow) {
    form->setupUi(this, std::move(discovery));
    form->menuBar->hide();
    form->mainToolBar->hide();
    form->statusBar->hide();
}

MainWindow::~MainWindow() {
    delete form;
}
