#include <QApplication>
#include <QStringList>

#include <cstdio>

#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "app/PlaybackRow.h"
#include "app/RobotView.h"
#include "core/robot/PublishFile.h"
#include "resources/QuillonResources.h"

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    initQuillonResources();
    QStringList arguments = QApplication::arguments().mid(1);
    // `quillon --robot FILE.yaml`: the scanners of a publish config file, drawn together at
    // their poses with their filters. The file is read before the window (and its discovery)
    // starts, so a refused one only says why.
    QString robotPath;
    PublishFile robot;
    const int robotAt = arguments.indexOf(QStringLiteral("--robot"));
    if (robotAt >= 0) {
        QString error = QStringLiteral("--robot needs a publish config file");
        if (robotAt + 1 >= arguments.size() ||
            !RobotView::readRobot(arguments.at(robotAt + 1), robot, error)) {
            std::fprintf(stderr, "quillon: %s\n", error.toLocal8Bit().constData());
            return 2;
        }
        robotPath = arguments.at(robotAt + 1);
        arguments.erase(arguments.begin() + robotAt, arguments.begin() + robotAt + 2);
    }
    MainWindow window;
    if (!robotPath.isEmpty()) {
        if (auto *view = window.findChild<LaserScanView *>())
            view->robot()->openRobot(robotPath, robot);
    }
    // `quillon FILE.mcap`: the recording is shown as a row to play.
    if (!arguments.isEmpty()) {
        if (auto *playback = window.findChild<PlaybackRow *>()) {
            playback->load(arguments.last());
        }
    }
    window.show();
    return application.exec();
}
