#include <QApplication>
#include <QStringList>

#include "app/MainWindow.h"
#include "app/PlaybackRow.h"
#include "resources/QuillonResources.h"

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    initQuillonResources();
    MainWindow window;
    // `quillon FILE.mcap`: the recording is shown as a row to play.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (!arguments.isEmpty()) {
        if (auto *playback = window.findChild<PlaybackRow *>()) {
            playback->load(arguments.last());
        }
    }
    window.show();
    return application.exec();
}
