/*
 * Builds the main window's contents: a central widget filled by the scan view, plus menu, tool and
 * status bars. The discovery passes through to the scan view, and the one-argument overload
 * supplies the product's own. Texts and slot connections come last, when the widgets they refer to
 * exist.
 */
#include "app/MainWindowForm.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

#include "app/LaserScanView.h"

namespace Ui {

void MainWindow::setupUi(QMainWindow *window) {
    setupUi(window, DeviceListDiscovery::product());
}

void MainWindow::setupUi(QMainWindow *window, DeviceListDiscovery discovery) {
    if (window->objectName().isEmpty())
        window->setObjectName(QString::fromUtf8("MainWindow"));
    window->resize(1280, 800);
    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QString::fromUtf8("centralWidget"));
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    // Replaces the 11-pixel margins set above, so the scan view reaches the edges of the central
    // widget.
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // The leading :: picks the global widget class rather than the form struct of the same name in
    // this namespace.
    graphicsView = new ::LaserScanView(centralWidget, std::move(discovery));
    graphicsView->setObjectName(QString::fromUtf8("graphicsView"));
    verticalLayout->addWidget(graphicsView);
    // The window takes ownership of the central widget, and with it of the scan view inside.
    window->setCentralWidget(centralWidget);
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QString::fromUtf8("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 1280, 21));
    window->setMenuBar(menuBar);
    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QString::fromUtf8("mainToolBar"));
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QString::fromUtf8("statusBar"));
    window->setStatusBar(statusBar);

    retranslateUi(window);

    QMetaObject::connectSlotsByName(window);
}

void MainWindow::retranslateUi(QMainWindow *window) {
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Quillon", nullptr));
}

}  // namespace Ui
