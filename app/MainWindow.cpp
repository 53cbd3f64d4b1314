#include "app/MainWindow.h"

#include "app/MainWindowForm.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), form(new Ui::MainWindow) {
    form->setupUi(this);
    form->menuBar->hide();
    form->mainToolBar->hide();
    form->statusBar->hide();
}

MainWindow::~MainWindow() {
    delete form;
}
