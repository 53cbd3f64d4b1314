// A scanner by address from the window: Ctrl+L or the device list's context menu opens the
// dialog; a TAVI simulator on loopback, checked and listed, streams when its row is clicked;
// bad addresses and scanners that do not answer are said in the dialog and add nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "Artifacts.h"
#include "QuietDiscovery.h"
#include "app/AddScannerAction.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "app/PlaybackRow.h"
#include "app/RecordingPanel.h"
#include "core/LaserScan.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/RecordingSummary.h"
#include "gui/devices/AddScannerDialog.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "resources/QuillonResources.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tools/tavi_sim/Simulator.h"

class AddByAddressTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<tavi_sim::Simulator> sim;
    DeviceListView *list = nullptr;
    AddScannerAction *action = nullptr;
    QTemporaryDir recordings;
    QString windowRecording;  // made by recordingFromTheWindow
    uint64_t windowRecordingScans = 0;

    QList<DeviceListViewItem *> rows() const { return list->findChildren<DeviceListViewItem *>(); }

    // Opens the dialog with the shortcut, as the operator does.
    AddScannerDialog *openDialog() {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) {
            return nullptr;
        }
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        return qobject_cast<AddScannerDialog *>(action->dialog());
    }

    static QString status(AddScannerDialog *dialog) {
        return dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
    }
    static void add(AddScannerDialog *dialog, const QString &text) {
        dialog->addressField()->setText(text);
        dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Ok)
            ->click();
    }

private slots:
    void initTestCase() {
        initQuillonResources();
        tavi_sim::SimOptions options;
        options.bindAddress = "127.0.0.1";
        options.port = 0;
        options.bootloaderPort = 0;
        options.controlPort = -1;
        options.announce = false;
        // A counter of 1 ms ticks from a known start, as the recording's stamps must follow.
        options.timestampNsPerTick = 1e6;
        options.timestampStart = 0xFFFF0000u;
        sim = std::make_unique<tavi_sim::Simulator>(options);
        sim->start();
        window = std::make_unique<MainWindow>(nullptr, quietDiscovery());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        list = window->findChild<DeviceListView *>(QStringLiteral("widget"));
        action = window->findChild<AddScannerAction *>(QStringLiteral("addScannerAction"));
        QVERIFY(list && action);
    }
    void cleanupTestCase() {
        window.reset();
        sim->stop();
    }

    void badInputIsSaidAndAddsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // how the message starts
        QTest::newRow("empty") << "" << "Give the scanner's address";
        QTest::newRow("unknown scheme")
            << "http://10.0.0.5" << "\"http://10.0.0.5\" has an unknown scheme";
        QTest::newRow("no host") << "tavi://" << "\"tavi://\" has no valid host";
        QTest::newRow("a name") << "SIM-000001" << "\"SIM-000001\" is no address";
        QTest::newRow("unknown host") << "tavi://no-such-host.invalid"
                                      << "\"no-such-host.invalid\" has no IPv4 address";
        // A port where nothing listens on this machine: refused at once.
        QTest::newRow("nothing answers") << "tavi://127.0.0.1:1"
                                         << "no TAVI scanner answers at tavi://127.0.0.1:1: ";
        QTest::newRow("older family elsewhere")
            << "orva20://127.0.0.1:9" << "orva20://127.0.0.1:9: the window reaches ORVA-20";
    }
    void badInputIsSaidAndAddsNothing() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const int before = rows().size();
        AddScannerDialog *dialog = openDialog();
        QVERIFY(dialog);
        add(dialog, text);
        QTRY_VERIFY_WITH_TIMEOUT(status(dialog).startsWith(message), 15000);
        QVERIFY2(status(dialog).startsWith(message), qPrintable(status(dialog)));
        QVERIFY(dialog->isVisible());
        QCOMPARE(rows().size(), before);
        if (QByteArray(QTest::currentDataTag()) == "nothing answers") {
            saveScreenshotOf(dialog, "add_by_address_refused");
        }
        dialog->reject();
        QTRY_VERIFY(!action->dialog());
    }

    // A good address gives a row like a discovered one: named by the scanner's model, and
    // clicking it streams.
    void aCheckedScannerIsListedAndStreams() {
        const QString address = QStringLiteral("tavi://127.0.0.1:%1").arg(sim->port());
        AddScannerDialog *dialog = openDialog();
        QVERIFY(dialog);
        dialog->addressField()->setText(address);
        saveScreenshotOf(dialog, "add_by_address");
        add(dialog, address);
        QTRY_VERIFY_WITH_TIMEOUT(!action->dialog(), 15000);
        const QString name = QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(sim->port());
        DeviceListViewItem *row = nullptr;
        for (DeviceListViewItem *item : rows()) {
            if (QString::fromStdString(item->displayName()) == name) {
                row = item;
            }
        }
        QVERIFY2(row, qPrintable(name));
        QSignalSpy scans(list, &DeviceListView::laserScanReceived);
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(scans.count() >= 2, 15000);
        QVERIFY(row->isStreaming());
        // Added again: still one row, as when discovery reports a scanner twice.
        dialog = openDialog();
        add(dialog, address);
        QTRY_VERIFY_WITH_TIMEOUT(!action->dialog(), 15000);
        int same = 0;
        for (DeviceListViewItem *item : rows()) {
            same += QString::fromStdString(item->displayName()) == name ? 1 : 0;
        }
        QCOMPARE(same, 1);
    }

    // Recording the streaming scanner from the window: name, size and count in sight, a
    // readable MCAP file at the end, its scans stamped by the scanner's clock at their first
    // ray and the scanner named with its serial number and firmware, as `stream --record`
    // does; a file that cannot be written (the full disk of /dev/full) is said at once while
    // the stream goes on.
    void recordingFromTheWindow() {
        QVERIFY(list->activeItem());
        auto *panel = window->findChild<RecordingPanel *>(QStringLiteral("recordingGroupBox"));
        auto *label = window->findChild<QLabel *>(QStringLiteral("recordingLabel"));
        auto *button = window->findChild<QPushButton *>(QStringLiteral("recordButton"));
        QVERIFY(panel && label && button);
        const QString path = recordings.filePath(QStringLiteral("hall.mcap"));
        panel->setFileChooser([path](QWidget *) { return path; });
        QTest::mouseClick(button, Qt::LeftButton);
        // The scanner is asked for its identity on the scan thread; the file opens when it
        // has answered.
        QTRY_VERIFY_WITH_TIMEOUT(panel->isRecording(), 15000);
        // Three seconds of scans at 15 Hz: the scanner's clock is learned within the first.
        const QRegularExpression progress(
            QStringLiteral("^Recording hall\\.mcap: [0-9.]+ [kM]B, ([1-9][0-9]+) scans$"));
        QTRY_VERIFY_WITH_TIMEOUT(progress.match(label->text()).hasMatch() &&
                                     progress.match(label->text()).captured(1).toInt() >= 45,
                                 30000);
        window->grab().save(artifactPath(QStringLiteral("window_recording.png")));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!panel->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isFinishing(), 30000);
        QVERIFY2(label->text().startsWith(QLatin1String("Recorded hall.mcap: ")),
                 qPrintable(label->text()));
        recording::RecordingReader reader;
        QVERIFY(reader.open(path.toStdString()));
        recording::RecordingSummary summary;
        QVERIFY(recording::summarise(reader, summary));
        QVERIFY(summary.closedCleanly);
        QVERIFY(summary.scans >= 45);
        QVERIFY(label->text().contains(QStringLiteral("%1 scans").arg(summary.scans)));
        windowRecording = path;
        windowRecordingScans = summary.scans;

        // Named as `stream --record` names it.
        QVERIFY(reader.open(path.toStdString()));
        const recording::ScannerIdentity &scanner = reader.header().scanner;
        QVERIFY(scanner.known);
        QCOMPARE(scanner.family, Tavi);
        QCOMPARE(QString::fromStdString(scanner.model), QStringLiteral("TAVI-S1"));
        QCOMPARE(QString::fromStdString(scanner.serial), QStringLiteral("SIM-000001"));
        QCOMPARE(QString::fromStdString(scanner.firmware), QStringLiteral("0201"));
        QCOMPARE(QString::fromStdString(scanner.address),
                 QStringLiteral("tavi://127.0.0.1:%1").arg(sim->port()));
        // Stamped at the first ray: most of a scan (its first block to its eighth, 7/8 of
        // 66.7 ms) before it was received complete; from the second half on, the scanner's
        // clock makes every stamp one counted period after the one before.
        std::vector<recording::RecordedScan> recorded;
        for (recording::RecordedScan scan;
             reader.next(scan) == recording::RecordingReader::Next::Scan;) {
            recorded.push_back(scan);
        }
        QCOMPARE(recorded.size(), size_t(summary.scans));
        const int64_t periodNs = 1000000000 / 15;
        const int64_t startedNs = reader.header().startedUnixUs * 1000;
        std::vector<int64_t> steps;
        for (size_t k = 1; k < recorded.size(); ++k) {
            const recording::RecordedScan &scan = recorded[k];
            QVERIFY(scan.stampNs > recorded[k - 1].stampNs);
            if (k >= recorded.size() / 2) {
                steps.push_back(scan.stampNs - recorded[k - 1].stampNs);
                const int64_t receivedNs = startedNs + scan.arrivalUs * 1000;
                QVERIFY2(receivedNs - scan.stampNs > periodNs / 2 &&
                             receivedNs - scan.stampNs < 1000000000,
                         qPrintable(QStringLiteral("scan %1 stamped %2 ns before it was received")
                                        .arg(k)
                                        .arg(receivedNs - scan.stampNs)));
            }
        }
        std::sort(steps.begin(), steps.end());
        const int64_t median = steps[steps.size() / 2];
        QVERIFY2(median > periodNs - 500000 && median < periodNs + 500000,
                 qPrintable(QStringLiteral("median step %1 ns").arg(median)));

        // A full disk: said at once, the stream goes on.
        QSignalSpy scans(list, &DeviceListView::laserScanReceived);
        panel->setFileChooser([](QWidget *) { return QStringLiteral("/dev/full"); });
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QLatin1String("No space left on device")),
                                 10000);
        QTRY_VERIFY(!panel->isRecording());
        const int before = scans.count();
        QTRY_VERIFY_WITH_TIMEOUT(scans.count() >= before + 3, 10000);
        QVERIFY(list->activeItem());
    }

    // The window's recording through an independent MCAP reader (the npm packages that
    // scripts/deps installs): the ros2 profile, every message decoded from the file's own
    // schema texts, the scanner named with its serial number and firmware, and /diagnostics
    // saying that the stamps come from the scanner's clock of (about) 1 ms ticks.
    void windowRecordingReadByAnIndependentReader() {
        if (windowRecording.isEmpty()) {
            QSKIP("no recording from the window");
        }
        const QString js = QStringLiteral(MCAP_JS_DIR);
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() ||
            !QDir(js + QStringLiteral("/node_modules/@mcap/core")).exists()) {
            QSKIP("node or the npm packages are missing (scripts/deps installs them)");
        }
        QProcess node;
        node.setProcessChannelMode(QProcess::MergedChannels);
        node.start(QStringLiteral("node"),
                   {js + QStringLiteral("/check-recording.js"), windowRecording,
                    QString::number(windowRecordingScans), QStringLiteral("zstd"),
                    QStringLiteral("SIM-000001"), QStringLiteral("0201"),
                    QStringLiteral("^scanner clock, 1 tick = [0-9.]+ ms$")});
        QVERIFY(node.waitForFinished(120000));
        const QByteArray said = node.readAll();
        QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0,
                 said.constData());
    }

    // A scanner that streams but answers no request: Record asks it on the scan thread, so the
    // window goes on (a timer on the GUI thread keeps firing) while it waits, a second click
    // starts nothing more, and the recording then starts without the serial number and
    // firmware, saying so. A stream stopped while the scanner is asked ends the request.
    void recordingWhileTheScannerDoesNotAnswer() {
        DeviceListViewItem *row = list->activeItem();
        QVERIFY(row);
        auto *panel = window->findChild<RecordingPanel *>(QStringLiteral("recordingGroupBox"));
        auto *label = window->findChild<QLabel *>(QStringLiteral("recordingLabel"));
        auto *button = window->findChild<QPushButton *>(QStringLiteral("recordButton"));
        QVERIFY(panel && label && button);
        const QString path = recordings.filePath(QStringLiteral("silent.mcap"));
        int chosen = 0;
        panel->setFileChooser([path, &chosen](QWidget *) {
            ++chosen;
            return path;
        });
        int ticksWhileAsking = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, [&] { ticksWhileAsking += panel->isAsking() ? 1 : 0; });
        ticker.start();

        QCOMPARE(sim->command("silent on"), std::string("ok"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(panel->isAsking());
        QVERIFY(!panel->isRecording());
        QVERIFY2(label->text().startsWith(QLatin1String("Asking the scanner")),
                 qPrintable(label->text()));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(chosen, 1);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isRecording(), 30000);
        QVERIFY2(ticksWhileAsking >= 3, qPrintable(QString::number(ticksWhileAsking)));
        QCOMPARE(sim->command("silent off"), std::string("ok"));
        const QRegularExpression progress(
            QStringLiteral("^Recording silent\\.mcap: [0-9.]+ [kM]B, ([0-9]+) scans; the scanner "
                           "did not say its serial number and firmware$"));
        QTRY_VERIFY_WITH_TIMEOUT(progress.match(label->text()).hasMatch() &&
                                     progress.match(label->text()).captured(1).toInt() >= 3,
                                 30000);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!panel->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isFinishing(), 30000);
        QCOMPARE(chosen, 1);
        recording::RecordingReader reader;
        QVERIFY(reader.open(path.toStdString()));
        recording::RecordingSummary summary;
        QVERIFY(recording::summarise(reader, summary));
        QVERIFY(summary.closedCleanly);
        QVERIFY(summary.scans >= 3);
        QVERIFY(reader.open(path.toStdString()));
        QCOMPARE(reader.header().scanner.family, Tavi);
        QVERIFY(reader.header().scanner.serial.empty());
        QCOMPARE(QString::fromStdString(reader.header().scanner.address),
                 QStringLiteral("tavi://127.0.0.1:%1").arg(sim->port()));

        // The row stopped while its scanner is asked: nothing records, Record works again.
        const QString unwritten = recordings.filePath(QStringLiteral("stopped.mcap"));
        panel->setFileChooser([unwritten](QWidget *) { return unwritten; });
        QCOMPARE(sim->command("silent on"), std::string("ok"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(panel->isAsking());
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!row->isStreaming(), 15000);
        QCOMPARE(sim->command("silent off"), std::string("ok"));
        QVERIFY(!panel->isAsking());
        QVERIFY(!panel->isRecording());
        QVERIFY(button->isEnabled());
        QCOMPARE(label->text(), QStringLiteral("Not recording: the stream ended"));
        QVERIFY(!QFile::exists(unwritten));

        // Streaming again for the cases after this one.
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(row->isStreaming() && list->activeItem() == row, 15000);
        QVERIFY(!panel->isRecording());
    }

    // A disk slower than the scans (a pipe nobody reads yet, its buffer full): Stop finishes
    // the file on a thread of its own, so the window goes on (a timer keeps firing) while the
    // file waits for the disk, Record waits for the file, and what the file came to is said
    // once the disk has taken it all.
    void stoppingOnASlowDiskLeavesTheWindowGoing() {
        QVERIFY(list->activeItem());
        auto *panel = window->findChild<RecordingPanel *>(QStringLiteral("recordingGroupBox"));
        auto *label = window->findChild<QLabel *>(QStringLiteral("recordingLabel"));
        auto *button = window->findChild<QPushButton *>(QStringLiteral("recordButton"));
        QVERIFY(panel && label && button);
        const QString path = recordings.filePath(QStringLiteral("slow.mcap"));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const int disk = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(disk >= 0);
        const int pipeSize = fcntl(disk, F_SETPIPE_SZ, 4096);  // the smallest: soon full
        QVERIFY(pipeSize > 0);
        // The file's header is read until the recording runs; from then on nobody reads.
        std::atomic<bool> opening{true};
        std::thread header([disk, &opening] {
            std::vector<char> buffer(1 << 16);
            pollfd readable{disk, POLLIN, 0};
            while (opening) {
                if (poll(&readable, 1, 20) > 0 && ::read(disk, buffer.data(), buffer.size()) < 0) {
                    return;
                }
            }
        });
        panel->setFileChooser([path](QWidget *) { return path; });
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isRecording(), 15000);
        opening = false;
        header.join();
        auto waiting = [disk] {
            int bytes = 0;
            return ioctl(disk, FIONREAD, &bytes) == 0 ? bytes : -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waiting() >= pipeSize, 60000);

        int ticksWhileFinishing = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout,
                [&] { ticksWhileFinishing += panel->isFinishing() ? 1 : 0; });
        ticker.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!panel->isRecording());
        QVERIFY(panel->isFinishing());
        QVERIFY(!button->isEnabled());
        QVERIFY2(label->text().startsWith(QLatin1String("Finishing slow.mcap")),
                 qPrintable(label->text()));
        QTRY_VERIFY_WITH_TIMEOUT(ticksWhileFinishing >= 5, 15000);
        // Nobody reads the pipe: the file is still waiting, and no new recording starts.
        QVERIFY(panel->isFinishing());
        QVERIFY(!panel->start(recordings.filePath(QStringLiteral("next.mcap"))));

        // The disk takes data again.
        std::thread reader([disk] {
            fcntl(disk, F_SETFL, 0);
            std::vector<char> buffer(1 << 16);
            while (::read(disk, buffer.data(), buffer.size()) > 0) {
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isFinishing(), 60000);
        reader.join();
        ::close(disk);
        QVERIFY(button->isEnabled());
        // A pipe cannot be synced to a disk: the file's end says so, as it would of a disk's
        // fault.
        QVERIFY2(label->text().startsWith(QLatin1String("slow.mcap: cannot write ")),
                 qPrintable(label->text()));
        QVERIFY(!QFile::exists(recordings.filePath(QStringLiteral("next.mcap"))));
        QFile::remove(path);
        QVERIFY(list->activeItem());
    }

    // Record onto a FIFO nobody reads: the file is made on the recorder's thread, so Record
    // returns at once and the window goes on while the pipe waits for its reader. Stopped
    // before anyone read, it says so and is done; a reader that comes later gets the whole
    // recording.
    void recordingOntoAPipeNobodyReadsLeavesTheWindowGoing() {
        QVERIFY(list->activeItem());
        auto *panel = window->findChild<RecordingPanel *>(QStringLiteral("recordingGroupBox"));
        auto *label = window->findChild<QLabel *>(QStringLiteral("recordingLabel"));
        auto *button = window->findChild<QPushButton *>(QStringLiteral("recordButton"));
        QVERIFY(panel && label && button);
        const QString path = recordings.filePath(QStringLiteral("pipe.mcap"));
        const QByteArray file = QFile::encodeName(path);
        QCOMPARE(mkfifo(file.constData(), 0600), 0);
        panel->setFileChooser([path](QWidget *) { return path; });

        // A window held in open() is let go by a reader after a minute, and the test fails.
        std::mutex mutex;
        std::condition_variable changed;
        bool recording = false;
        int rescue = -1;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return recording; }))
                rescue = ::open(file.constData(), O_RDONLY | O_NONBLOCK);
        });
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isRecording(), 15000);
        {
            std::lock_guard<std::mutex> lock(mutex);
            recording = true;
        }
        changed.notify_all();
        watchdog.join();
        QCOMPARE(rescue, -1);
        const int before = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= before + 5, 15000);
        QCOMPARE(label->text(), QStringLiteral("Opening pipe.mcap..."));

        // Stopped while nobody read.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isFinishing(), 15000);
        QCOMPARE(label->text(), QStringLiteral("pipe.mcap: nobody read %1").arg(path));
        QVERIFY(button->isEnabled());

        // A reader that comes later.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isRecording(), 15000);
        QByteArray bytes;
        std::thread reader([&] {
            const int fd = ::open(file.constData(), O_RDONLY);
            char buffer[1 << 16];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<int>(n));
            ::close(fd);
        });
        const QRegularExpression progress(
            QStringLiteral("^Recording pipe\\.mcap: [0-9.]+ [kM]B, [1-9][0-9]* scans$"));
        QTRY_VERIFY_WITH_TIMEOUT(progress.match(label->text()).hasMatch(), 30000);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isFinishing(), 30000);
        reader.join();
        const QString copy = recordings.filePath(QStringLiteral("pipe-read.mcap"));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        recording::RecordingReader read;
        QVERIFY(read.open(copy.toStdString()));
        recording::RecordingSummary summary;
        QVERIFY(recording::summarise(read, summary));
        QVERIFY(summary.scans >= 1);
        QFile::remove(path);
        QVERIFY(list->activeItem());
    }

    // A playback takes the live row's place: the row stops streaming, and a Ctrl held on the
    // click (which on a row hands its scanner to the robot view) changes nothing of that.
    void aPlaybackStopsTheLiveRowWhateverKeysAreHeld() {
        if (windowRecording.isEmpty()) {
            QSKIP("no recording from the window");
        }
        DeviceListViewItem *live = list->activeItem();
        QVERIFY(live);
        auto *playback = window->findChild<PlaybackRow *>();
        auto *play = window->findChild<QPushButton *>(QStringLiteral("playbackButton"));
        QVERIFY(playback && play && playback->load(windowRecording));
        QSignalSpy handedOver(list, &DeviceListView::itemControlClicked);
        QTest::mouseClick(play, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(playback->isPlaying());
        QVERIFY(!list->activeItem());
        QCOMPARE(handedOver.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!live->isStreaming(), 15000);
        QTest::mouseClick(play, Qt::LeftButton);
        QVERIFY(!playback->isPlaying());

        // Streaming again for the cases after this one.
        QTest::mouseClick(live->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(live->isStreaming() && list->activeItem() == live, 15000);
    }

    // The drawn scan is marked old when its stream stalls or stops: dimmed, its age under the
    // list, the tracked point "--"; the next scan restores the normal look.
    void aStalledOrStoppedStreamIsMarkedOld() {
        DeviceListViewItem *row = list->activeItem();
        QVERIFY(row);
        auto *view = window->findChild<LaserScanView *>(QStringLiteral("graphicsView"));
        auto *notice = window->findChild<QLabel *>(QStringLiteral("staleScanLabel"));
        auto *tracked = window->findChild<QLabel *>(QStringLiteral("trackedPointDistanceLabel"));
        window->findChild<QCheckBox *>(QStringLiteral("trackMouseCheckBox"))->setChecked(true);
        // How many pixels show a marker in the plain, full blue of a live scan.
        auto fullBlue = [view] {
            const QImage picture = view->viewport()->grab().toImage();
            int count = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    count += picture.pixelColor(x, y) == QColor(Qt::blue) ? 1 : 0;
                }
            }
            return count;
        };
        QTest::mouseMove(view->viewport(), view->viewport()->rect().center() + QPoint(40, 0));
        QTRY_VERIFY_WITH_TIMEOUT(tracked->text().endsWith(QLatin1String(" m")), 10000);
        QVERIFY(fullBlue() > 100);
        QVERIFY(!notice->isVisible());

        QCOMPARE(sim->command("stall on"), std::string("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 10000);
        QCOMPARE(fullBlue(), 0);
        QCOMPARE(tracked->text(), QStringLiteral("--"));
        QVERIFY2(notice->text().startsWith(QLatin1String("Old scan, ")),
                 qPrintable(notice->text()));
        QCOMPARE(sim->command("stall off"), std::string("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 15000);
        QTRY_VERIFY(fullBlue() > 100);
        QTRY_VERIFY_WITH_TIMEOUT(tracked->text().endsWith(QLatin1String(" m")), 10000);

        // Stopped by a click: old at once.
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!row->isStreaming());
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().endsWith(QLatin1String("the stream ended")));
        QCOMPARE(tracked->text(), QStringLiteral("--"));
        QCOMPARE(fullBlue(), 0);
        QApplication::processEvents();
        window->grab().save(artifactPath(QStringLiteral("window_stale_scan.png")));
    }

    // The health of the streaming scanner in its group, and after a failure its reason,
    // which stays in sight when the row has gone idle.
    void theStreamsHealthAndItsLastFailure() {
        const QString name = QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(sim->port());
        DeviceListViewItem *row = nullptr;
        for (DeviceListViewItem *item : rows()) {
            if (QString::fromStdString(item->displayName()) == name) {
                row = item;
            }
        }
        QVERIFY(row);
        auto text = [this](const char *label) {
            return window->findChild<QLabel *>(QString::fromLatin1(label))->text();
        };
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(row->isStreaming(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(text("healthRateLabel") != QLatin1String("0.0 scans/s") &&
                                     text("healthRateLabel").endsWith(QLatin1String(" scans/s")),
                                 15000);
        // A scan of this stream drawn: the old one's note is gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            !window->findChild<QLabel *>(QStringLiteral("staleScanLabel"))->isVisible(), 15000);
        QCOMPARE(text("healthScannerLabel"), name);
        QCOMPARE(text("healthStateLabel"), QStringLiteral("streaming"));
        bool number = false;
        text("healthLostLabel").toULongLong(&number);  // the stall before withheld some
        QVERIFY(number);
        QVERIFY(text("healthAgeLabel").endsWith(QLatin1String(" s ago")));
        window->grab().save(artifactPath(QStringLiteral("window_health_streaming.png")));

        // The scanner drops the connection: the row fails and says why.
        QCOMPARE(sim->command("drop"), std::string("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!row->isStreaming(), 15000);
        QTRY_COMPARE(text("healthStateLabel"), QStringLiteral("failed"));
        QVERIFY(!row->lastFailure().isEmpty());
        QVERIFY2(text("healthFailureLabel").startsWith(row->lastFailure()),
                 qPrintable(text("healthFailureLabel")));
        // The failed row says why under its buttons, and its name stays as it was.
        auto *line = row->findChild<QLabel *>(QStringLiteral("failureLabel"));
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->text(), row->lastFailure());
        QCOMPARE(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton"))->text(), name);
        QApplication::processEvents();
        window->grab().save(artifactPath(QStringLiteral("window_health_failed.png")));

        // Clicked again, it streams and the line is gone.
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(row->isStreaming(), 15000);
        QVERIFY(!line->isVisible());
    }

    // Discovery finding a scanner that was added by its address, or the address of one it
    // found: one row, the first one, either way.
    void discoveryAndAnAddressGiveOneRow() {
        const uint16_t port = sim->port();
        const QString name = QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(port);
        auto rowsNamed = [this](const QString &text) {
            QList<DeviceListViewItem *> found;
            for (DeviceListViewItem *item : rows()) {
                if (QString::fromStdString(item->displayName()) == text) {
                    found.append(item);
                }
            }
            return found;
        };
        auto named = [&rowsNamed, &name] { return rowsNamed(name); };
        auto discovered = [](uint16_t at) {
            const auto location = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, at);
            tavi_sdk::DeviceInfo info("TAVI-S1 SIM-000001", &location);
            info.properties()["model"] = "TAVI-S1";
            return std::make_shared<GenericDeviceInfo>(info);
        };
        // Reported from a thread of discovery's, as the notifiers do; a second scanner
        // reported after it tells when the list has taken both.
        auto discover = [this, &discovered, &rowsNamed](uint16_t at) {
            std::thread notifier([this, &discovered, at] {
                emit list->deviceAttached(discovered(at));
                emit list->deviceAttached(discovered(1));
            });
            notifier.join();
            QTRY_COMPARE_WITH_TIMEOUT(rowsNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:1]")).size(),
                                      1, 10000);
            list->onDeviceDetached(discovered(1));
        };

        // Later: the streaming row added by address stays, streaming.
        QCOMPARE(named().size(), 1);
        DeviceListViewItem *added = named().front();
        QVERIFY(added->isStreaming());
        discover(port);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(named(), QList<DeviceListViewItem *>{added});
        QVERIFY(added->isStreaming());

        // Earlier: discovery lists it first, then its address is given.
        list->onDeviceDetached(discovered(port));
        QCOMPARE(named().size(), 0);
        discover(port);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(named().size(), 1);
        DeviceListViewItem *found = named().front();
        QCOMPARE(found->deviceInfo().taviInfo()->name(), std::string("TAVI-S1 SIM-000001"));
        AddScannerDialog *dialog = openDialog();
        QVERIFY(dialog);
        add(dialog, QStringLiteral("tavi://127.0.0.1:%1").arg(port));
        QTRY_VERIFY_WITH_TIMEOUT(!action->dialog(), 15000);
        QCOMPARE(named(), QList<DeviceListViewItem *>{found});
    }

    // The device list's context menu holds the action.
    void theContextMenuOffersIt() {
        QList<QAction *> offered;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = true;
                offered = menu->actions();
                menu->close();
            }
        });
        emit list->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(shown);
        QCOMPARE(offered, QList<QAction *>{action});
    }

private:
    static void saveScreenshotOf(QWidget *widget, const char *name) {
        QApplication::processEvents();
        widget->grab().save(artifactPath(QStringLiteral("%1.png").arg(QLatin1String(name))));
    }
};

QTEST_MAIN(AddByAddressTest)
#include "AddByAddressTest.moc"
