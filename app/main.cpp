/*
 * Initialises the resources before building the window, whose logo comes from them, then runs the
 * event loop.
 */
#include <QApplication>

#include "app/MainWindow.h"
#include "resources/QuillonResources.h"

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    initQuillonResources();
    MainWindow window;
    window.show();
    return application.exec();
}
