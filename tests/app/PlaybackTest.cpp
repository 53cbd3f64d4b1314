// A recording played in the window: opened (as `quillon FILE.mcap` does) or dropped on the
// view, it is a row that streams its scans at their pace through the view, stops at its end or
// starts over with "Loop"; a file that is no recording, or a damaged one, is said in one line.
#include <chrono>
#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "Artifacts.h"
#include "QuietDiscovery.h"
#include "ScanViewProbe.h"
#include "SyntheticScan.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "app/PlaybackRow.h"
#include "core/recording/ScanRecorder.h"
#include "resources/QuillonResources.h"

namespace {

// The opens and closes of one file (inotify): what a playback thread does with its recording,
// seen without running the event loop and without waiting on time.
class FileUse {
public:
    explicit FileUse(const QString &path) : fd_(inotify_init1(IN_CLOEXEC)) {
        inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
    }
    ~FileUse() { ::close(fd_); }
    FileUse(const FileUse &) = delete;
    FileUse &operator=(const FileUse &) = delete;

    // Blocks the calling thread until the file has been opened and every open closed again;
    // false after `timeoutMs` without it.
    bool waitUntilClosed(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (opens_ == 0 || opens_ != closes_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd ready{fd_, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
                return false;
            }
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                opens_ += (event->mask & IN_OPEN) ? 1 : 0;
                closes_ += (event->mask & IN_CLOSE) ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int fd_;
    int opens_ = 0;
    int closes_ = 0;
};

}  // namespace

class PlaybackTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    LaserScanView *view = nullptr;
    PlaybackRow *row = nullptr;
    QTemporaryDir dir;
    QString recordingPath;

    template <typename T>
    T *child(const char *name) {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    // `count` scans of 1152 samples, 50 ms apart, as the recorder of the window and of
    // `stream --record` writes them.
    QString record(const QString &name, int count) {
        const QString path = dir.filePath(name);
        recording::ScanRecorder recorder;
        recording::RecordingOptions options;
        options.writer = "quillon test";
        recording::ScannerIdentity identity;
        identity.known = true;
        identity.model = "TAVI-S1";
        identity.address = "tavi://127.0.0.1:2104";
        if (!recorder.open(path.toStdString(), options)) {
            qWarning("cannot record %s", qPrintable(path));
        }
        const int channel = recorder.addScanner(identity);
        const int64_t start = 1700000000000000000;
        for (int i = 0; i < count; ++i) {
            const int64_t at = start + i * 50000000LL;
            recorder.record(channel, *makeRoomScan(1152), static_cast<uint64_t>(i), at, at);
        }
        recorder.close();
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        initQuillonResources();
        window = std::make_unique<MainWindow>(nullptr, quietDiscovery());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        view = child<LaserScanView>("graphicsView");
        row = window->findChild<PlaybackRow *>();
        QVERIFY(view && row);
        recordingPath = record(QStringLiteral("hall.mcap"), 20);
    }
    void cleanupTestCase() { window.reset(); }

    void aForeignOrDamagedFileIsSaidOnce_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("foreign") << QByteArray("name,range\nfront,2.5\n");
        QTest::newRow("empty") << QByteArray();
        QFile good(recordingPath);
        good.open(QIODevice::ReadOnly);
        const QByteArray whole = good.readAll();
        QTest::newRow("cut after its start") << whole.left(40);
        QByteArray garbled = whole;
        for (int i = 8; i < garbled.size() - 8; ++i) {
            garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
        }
        QTest::newRow("garbled") << garbled;
    }
    void aForeignOrDamagedFileIsSaidOnce() {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(QStringLiteral("bad.mcap"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QVERIFY(!row->load(path));
        auto *label = child<QLabel>("playbackLabel");
        QVERIFY(label->isVisible());
        QVERIFY2(label->text().startsWith(QLatin1String("bad.mcap cannot be played: ")),
                 qPrintable(label->text()));
        QCOMPARE(label->text().count(QLatin1Char('\n')), 0);  // one line
        QVERIFY(!child<QPushButton>("playbackButton")->isVisible());
    }

    // Dropped on the view: the row appears; a click plays it to its end through the view.
    void aDroppedRecordingPlaysAtItsPace() {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(recordingPath)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        auto *button = child<QPushButton>("playbackButton");
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("hall.mcap [recording]"));

        const auto started = std::chrono::steady_clock::now();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(row->isPlaying());
        QTRY_COMPARE(probe::markers(view).size(), 1152);
        QApplication::processEvents();
        window->grab().save(artifactPath(QStringLiteral("window_playback.png")));
        QTRY_VERIFY_WITH_TIMEOUT(!row->isPlaying(), 20000);
        // Twenty scans 50 ms apart: their pace, not all at once.
        QVERIFY(std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(900));
        QCOMPARE(child<QLabel>("playbackLabel")->text(),
                 QStringLiteral("hall.mcap: played to its end"));
        QTRY_VERIFY(child<QLabel>("staleScanLabel")->isVisible());
    }

    // "Loop" starts over at the end; "Pause" holds it; a click stops it.
    void loopAndPause() {
        QVERIFY(row->load(recordingPath));
        child<QCheckBox>("loopCheckBox")->setChecked(true);
        auto *button = child<QPushButton>("playbackButton");
        QTest::mouseClick(button, Qt::LeftButton);
        // More scans than the file holds, so it started over.
        QTRY_VERIFY_WITH_TIMEOUT(button->toolTip() == QStringLiteral("30 scans played") ||
                                     button->toolTip().section(QLatin1Char(' '), 0, 0).toInt() > 30,
                                 20000);
        QVERIFY(row->isPlaying());
        child<QCheckBox>("pauseCheckBox")->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("staleScanLabel")->isVisible(), 10000);
        QVERIFY(row->isPlaying());
        child<QCheckBox>("pauseCheckBox")->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(!child<QLabel>("staleScanLabel")->isVisible(), 10000);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!row->isPlaying());
        child<QCheckBox>("loopCheckBox")->setChecked(false);
    }

    // A playback that ended just before the operator stopped it and started another: its end
    // (and its last scan), still queued for the GUI thread, belong to the old playback and
    // neither stop nor hold up the new one, which plays on.
    void anOldPlaybacksEndLeavesTheNewOnePlaying() {
        const QString single = record(QStringLiteral("one.mcap"), 1);
        const QString longer = record(QStringLiteral("long.mcap"), 200);  // 10 s
        auto *button = child<QPushButton>("playbackButton");
        QVERIFY(row->load(single));
        {
            FileUse use(single);
            button->click();  // its thread shows the scan, ends and closes the file
            QVERIFY(row->isPlaying());
            QVERIFY(use.waitUntilClosed(30000));
        }
        // Not one event processed since: its end waits in the queue.
        button->click();
        QVERIFY(!row->isPlaying());
        QVERIFY(row->load(longer));
        button->click();
        QVERIFY(row->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(button->toolTip().section(QLatin1Char(' '), 0, 0).toInt() >= 3,
                                 10000);
        QVERIFY(row->isPlaying());
        QVERIFY(!child<QLabel>("playbackLabel")->isVisible());
        button->click();
        QVERIFY(!row->isPlaying());
    }
};

QTEST_MAIN(PlaybackTest)
#include "PlaybackTest.moc"
