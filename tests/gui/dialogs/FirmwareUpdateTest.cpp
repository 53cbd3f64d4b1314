// The firmware update against the TAVI simulator's bootloader on loopback: the worker's whole
// procedure with its log, every failure it reports, and the dialog around it (file choice,
// colours, retry without a second reboot, closing while an update runs).
#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "gui/devices/MessageLevel.h"
#include "gui/dialogs/TaviUpdateFirmwareDialog.h"
#include "gui/dialogs/UpdateFirmwareWorker.h"
#include "sdk/tavi/device/Bootloader.h"
#include "tests/gui/dialogs/Screenshot.h"
#include "tests/gui/dialogs/TaviDialogFixture.h"

using namespace std::chrono_literals;
using Mode = tavi_sim::Simulator::Mode;

namespace {

const QString kContactPrefix = QStringLiteral("Info: Contacting bootloader (127.0.0.1)");
const QString kContactPrefix192 = QStringLiteral("Info: Contacting bootloader (192.168.10.161)");
const QString kConnectFailed =
    QStringLiteral("Error: Failed to connect to bootloader. Please check your network setup");
const QString kPrepare = QStringLiteral("Info: Preparing device for firmware update...");
const QString kWriting = QStringLiteral("Info: Writing firmware to device");
const QString kWriteFailed = QStringLiteral("Error: Failed to write firmware data to device");
const QString kVerifyFailed = QStringLiteral("Error: Firmware verification failed");
const QString kCommitFailed = QStringLiteral("Error: Failed to commit firmware update");
const QString kSuccess = QStringLiteral("Info: Firmware updated successfully");
const QString kCommitUnanswered = QStringLiteral(
    "Error: The device did not acknowledge the firmware commit. It was restarted; check its "
    "firmware version after the restart");
const QString kRetryOffer = QStringLiteral(
    "Info: Nothing was committed: the scanner waits in its bootloader at 127.0.0.1:%1 with "
    "firmware 0201 as before. Update tries again from the bootloader");
const QString kNotSent = QStringLiteral(
    "Error: Device not rebooted: it is not connected. Put the scanner into its bootloader by "
    "other means");

// The time-out counts for one connection attempt and the worker makes sixteen, so the default of
// 200 ms gives a rebooting scanner about 3.2 s to come up. Slots that want a shorter or longer
// wait pass their own value.
BootloaderEndpoint loopback(std::uint16_t port, int timeoutMs = 200) {
    BootloaderEndpoint endpoint;
    endpoint.address = "127.0.0.1";
    endpoint.port = port;
    endpoint.connectTimeoutMs = timeoutMs;
    return endpoint;
}

// A firmware image of `size` bytes that names its version, so that the simulated scanner
// reports it once the image is committed.
QByteArray image(int size, const char *version = "0305") {
    QByteArray bytes;
    // With a version of four characters the marker takes 15 bytes: 10 up to the equals sign, 4 for
    // the version and 1 for the semicolon.
    const QByteArray marker = QByteArray("FWVERSION=") + version + ";";
    // The first round appends the marker, later rounds one byte at a time, so the contents vary
    // with the position instead of repeating one value. For size 0 the loop is not entered.
    for (int i = 0; bytes.size() < size; ++i) {
        bytes.append(i == 0 ? marker : QByteArray(1, char(i * 7)));
    }
    // A size below 15 cuts the marker short, and then the image names no complete version.
    bytes.truncate(size);
    return bytes;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    // Opening with WriteOnly truncates, so data rows can reuse a file name. The file is closed
    // when the function returns, so the bytes are on disk before an update reads them.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning("cannot write %s", qPrintable(path));
    }
    return path;
}

// The worker's messages as the dialog lays them out: one line per message, fragments appended.
struct WorkerLog {
    QList<QPair<qint64, qint64>> progress;
    explicit WorkerLog(UpdateFirmwareWorker &worker) {
        QObject::connect(&worker, &UpdateFirmwareWorker::messageEvent,
                         [this](QtMsgType level, const QString &message, bool append) {
                             if (append && !lines.isEmpty()) {
                                 lines.last() += message;
                                 return;
                             }
                             lines << (level == kErrorMessage ? QStringLiteral("Error: ")
                                                              : QStringLiteral("Info: ")) +
                                          message;
                         });
        QObject::connect(
            &worker, &UpdateFirmwareWorker::progressChanged,
            [this](qint64 written, qint64 total) { progress << qMakePair(written, total); });
        QObject::connect(&worker, &UpdateFirmwareWorker::updateCompleted, [this] { ++completed; });
        QObject::connect(&worker, &UpdateFirmwareWorker::updateFailed, [this] { ++failed; });
    }
    QStringList lines;
    int completed = 0;
    int failed = 0;
};

// A write is logged as its method name, a colon and the number of Base64 characters, such as
// "firmware/writeData:684". Taking the part after the first colon gives "684", in the order of
// sending.
QStringList writeDataSizes(const TaviDialogFixture &bench) {
    QStringList sizes;
    for (const QString &line : bench.log()) {
        if (line.startsWith(QLatin1String("firmware/writeData"))) {
            sizes << line.section(QLatin1Char(':'), 1);
        }
    }
    return sizes;
}

// split() gives one empty entry for an empty log, so the size of the result is at least 1.
QStringList logLines(QTextEdit *log) {
    return log->toPlainText().split(QLatin1Char('\n'));
}

// The colour of the first character of every line of the log.
QList<QColor> lineColours(QTextEdit *log) {
    QList<QColor> colours;
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        // charFormat() describes the character before the cursor, so the cursor has to step past
        // the first one.
        cursor.movePosition(QTextCursor::NextCharacter);
        colours << cursor.charFormat().foreground().color();
    }
    return colours;
}

template <typename T>
T *child(QWidget *dialog, const char *name) {
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    Q_ASSERT(widget);
    return widget;
}

QPushButton *closeButton(QWidget *dialog) {
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Close);
}

// Clicks Choose with the dialog's file chooser answering `path` (empty: cancelled), and once a
// file is chosen waits until Update may be clicked (the scanner has been asked who it is). The
// question before the reboot is answered with yes.
void chooseFile(TaviUpdateFirmwareDialog *dialog, const QString &path) {
    dialog->setFileChooser(
        [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
    dialog->setConfirmation([](QWidget *, const QString &, const QString &) { return true; });
    QTest::mouseClick(child<QPushButton>(dialog, "chooseFirmwareButton"), Qt::LeftButton);
    if (!path.isEmpty()) {
        QTRY_VERIFY(child<QPushButton>(dialog, "updateFirmwareButton")->isEnabled());
    }
}

const QString kVersions = QStringLiteral("Info: Firmware before and after: ");

// Inside the isolated namespace that the ctest entry dialogs_firmware_update_netns makes
// (scripts/netns-run --addr 192.168.10.161/24), where the bootloader's fixed address is this
// machine's own.
bool insideFixedAddressNamespace() {
    const QHostAddress fixed(QString::fromLatin1(BootloaderEndpoint::kAddress));
    return !qEnvironmentVariableIsEmpty("QUILLON_FIRMWARE_NETNS") &&
           QNetworkInterface::interfaceFromName(QStringLiteral("q0")).isValid() &&
           QNetworkInterface::allAddresses().contains(fixed);
}

// A simulator whose bootloader answers at the product's fixed endpoint.
tavi_sim::SimOptions atFixedBootloaderAddress() {
    tavi_sim::SimOptions options;
    options.bootloaderBindAddress = BootloaderEndpoint::kAddress;
    options.bootloaderPort = BootloaderEndpoint::kPort;
    return options;
}

// The log once its last line is there: the firmware version before and after, read from the
// scanner when it answers again after the update.
QStringList finalLog(QTextEdit *log) {
    [&] { QTRY_VERIFY_WITH_TIMEOUT(logLines(log).last().startsWith(kVersions), 60000); }();
    return logLines(log);
}

// The line after the update's success: the wait for the restarted scanner, with one dot per
// attempt that found it still away.
bool isReturnWait(const QString &line) {
    return QRegularExpression(
               QStringLiteral(
                   "^Info: Waiting up to 60 s for the scanner at 127\\.0\\.0\\.1:\\d+\\.*$"))
        .match(line)
        .hasMatch();
}

}  // namespace

class FirmwareUpdateTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so they can
    // rely on the directory.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void workerSuccess_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("pieces");  // Base64 characters of each piece
        QTest::newRow("empty image") << 0 << QStringList();
        QTest::newRow("whole pieces") << 1536 << QStringList{"684", "684", "684"};
        QTest::newRow("short last piece") << 1300 << QStringList{"684", "684", "368"};
        QTest::newRow("one byte over") << 513 << QStringList{"684", "4"};
    }
    void workerSuccess() {
        QFETCH(int, size);
        QFETCH(QStringList, pieces);
        TaviDialogFixture bench({}, true);
        QVERIFY(bench.bootloaderKnown);
        bench.sim->command("bootloader");
        QVERIFY(bench.sim->waitForMode(Mode::Bootloader, 10s));
        bench.sim->clearRequestLog();

        const QString path =
            writeFile(dir, QStringLiteral("fw%1.bin").arg(size), image(size, "0305"));
        UpdateFirmwareWorker worker(loopback(bench.sim->bootloaderPort()));
        WorkerLog log(worker);
        worker.startUpdate(path);

        QCOMPARE(log.lines,
                 (QStringList{kContactPrefix + ".done", kPrepare + "done", kWriting, kSuccess}));
        // The bar, not the log, shows the writing: it ends at the whole image.
        QVERIFY(!log.progress.isEmpty());
        QCOMPARE(log.progress.last(), (QPair<qint64, qint64>(size, size)));
        QCOMPARE(log.completed, 1);
        QCOMPARE(log.failed, 0);
        // The reboot goes out without an answer: the scanner has it once it is back.
        QVERIFY(bench.sim->waitForMode(Mode::Scanner, 10s));
        QCOMPARE(writeDataSizes(bench), pieces);
        const QStringList requests = bench.log();
        QCOMPARE(requests.first(), QStringLiteral("firmware/beginUpdate"));
        QCOMPARE(requests.mid(requests.size() - 4),
                 (QStringList{"firmware/endUpdate", "firmware/verifyHash", "firmware/commitUpdate",
                              "device/reboot"}));
        // The scanner runs what was written (an empty image names no version).
        QCOMPARE(bench.sim->identity().firmwareVersion(),
                 size >= 16 ? std::string("0305") : std::string("0202"));
    }

    void workerNoBootloader_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("connection refused") << false;
        QTest::newRow("no answer at all") << true;
    }
    void workerNoBootloader() {
        QFETCH(bool, silent);
        const int timeout = 150;
        // A port that refuses, or a listener whose backlog is full so that connections are
        // never answered.
        asio::io_context io;
        asio::ip::tcp::acceptor acceptor(io);
        acceptor.open(asio::ip::tcp::v4());
        acceptor.bind(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
        const std::uint16_t port = acceptor.local_endpoint().port();
        std::vector<std::unique_ptr<tavi_sdk::Bootloader>> fillers;
        if (silent) {
            acceptor.listen(0);
            const tavi_sdk::NetworkLocation location =
                tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, port);
            bool full = false;
            for (int i = 0; i < 8 && !full; ++i) {
                fillers.push_back(std::make_unique<tavi_sdk::Bootloader>(location));
                fillers.back()->setTimeout(timeout);
                full = fillers.back()->open() == tavi_sdk::RESULT_TIMED_OUT;
            }
            if (!full) {
                QSKIP("this system answers connections beyond a full backlog");
            }
        }
        // Refused: the port stays bound but never listens, so that no other program on this
        // machine can take it and answer meanwhile.

        const QString path = writeFile(dir, QStringLiteral("unused.bin"), image(100));
        UpdateFirmwareWorker worker(loopback(port, timeout));
        WorkerLog log(worker);
        QElapsedTimer elapsed;
        elapsed.start();
        worker.startUpdate(path);
        const qint64 ms = elapsed.elapsed();

        QCOMPARE(log.lines,
                 (QStringList{kContactPrefix + QString(16, QLatin1Char('.')), kConnectFailed}));
        QCOMPARE(log.failed, 1);
        QCOMPARE(log.completed, 0);
        // Every attempt takes its time-out, refused or not: sixteen of them.
        QVERIFY2(ms >= 15 * timeout && ms < 16 * timeout + 3000, qPrintable(QString::number(ms)));
    }

    void workerUnreadableFile() {
        TaviDialogFixture bench({}, true);
        bench.sim->command("bootloader");
        QVERIFY(bench.sim->waitForMode(Mode::Bootloader, 10s));
        bench.sim->clearRequestLog();
        const QString path = dir.filePath(QStringLiteral("missing.bin"));
        UpdateFirmwareWorker worker(loopback(bench.sim->bootloaderPort()));
        WorkerLog log(worker);
        worker.startUpdate(path);
        QCOMPARE(log.lines, (QStringList{kContactPrefix + ".done",
                                         QStringLiteral("Error: Unable to open ") + path}));
        QCOMPARE(log.failed, 1);
        // The file is opened after connecting but before the first request, so a bad path leaves
        // the scanner's firmware untouched.
        QCOMPARE(bench.log(), QStringList());
    }

    void workerFailureAtEachStep_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("tail");  // the last log lines
        QTest::newRow("begin") << "bootfail begin" << QStringList{kPrepare, kWriteFailed};
        QTest::newRow("write") << "bootfail write" << QStringList{kWriting, kWriteFailed};
        QTest::newRow("end") << "bootfail end" << QStringList{kWriting, kWriteFailed};
        QTest::newRow("digest mismatch")
            << "bootfail verify" << QStringList{kWriting, kVerifyFailed};
        QTest::newRow("verify refused")
            << "error -32603 firmware/verifyHash" << QStringList{kWriting, kVerifyFailed};
        QTest::newRow("commit refused")
            << "bootfail commit" << QStringList{kWriting, kCommitFailed};
    }
    void workerFailureAtEachStep() {
        QFETCH(QString, fault);
        QFETCH(QStringList, tail);
        TaviDialogFixture bench({}, true);
        bench.sim->command("bootloader");
        QVERIFY(bench.sim->waitForMode(Mode::Bootloader, 10s));
        QCOMPARE(bench.sim->command(fault.toStdString()), std::string("ok"));

        const QString path = writeFile(dir, QStringLiteral("two.bin"), image(1000));
        UpdateFirmwareWorker worker(loopback(bench.sim->bootloaderPort()));
        WorkerLog log(worker);
        worker.startUpdate(path);

        QCOMPARE(log.lines.mid(log.lines.size() - tail.size()), tail);
        QVERIFY(!log.lines.contains(kSuccess));
        QCOMPARE(log.failed, 1);
        QCOMPARE(log.completed, 0);
        // The scanner stays in its bootloader, ready for another try.
        QVERIFY(!bench.log().contains(QStringLiteral("device/reboot")));
        QCOMPARE(bench.sim->mode(), Mode::Bootloader);
        QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0201"));
    }

    // No answer to the commit is not a refusal: the scanner is restarted all the same, and the
    // log says that only its firmware version will tell (and claims no success).
    void workerCommitUnanswered() {
        TaviDialogFixture bench({}, true);
        bench.sim->command("bootloader");
        QVERIFY(bench.sim->waitForMode(Mode::Bootloader, 10s));
        QCOMPARE(bench.sim->command("bootmute commit"), std::string("ok"));
        bench.sim->clearRequestLog();

        const QString path = writeFile(dir, QStringLiteral("mute.bin"), image(1000, "0306"));
        UpdateFirmwareWorker worker(loopback(bench.sim->bootloaderPort()));
        WorkerLog log(worker);
        worker.startUpdate(path);

        QCOMPARE(log.lines.mid(log.lines.size() - 2), (QStringList{kWriting, kCommitUnanswered}));
        QVERIFY(!log.lines.contains(kSuccess));
        QCOMPARE(log.completed, 1);
        QCOMPARE(log.failed, 0);
        // The reboot goes out without an answer: the scanner has it once it is back.
        QVERIFY(bench.sim->waitForMode(Mode::Scanner, 10s));
        const QStringList requests = bench.log();
        QCOMPARE(requests.mid(requests.size() - 2),
                 (QStringList{"firmware/commitUpdate", "device/reboot"}));
        QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0306"));
    }

    // A device that is no longer connected cannot be sent to its bootloader: the log says so
    // instead of "Device rebooted"; once it is connected again, the next Update sends it.
    void dialogClosedDeviceIsNotClaimedRebooted() {
        TaviDialogFixture bench({}, true);
        QVERIFY(bench.opened);
        bench.device->close();
        const QString path = writeFile(dir, QStringLiteral("closed.bin"), image(600, "0307"));
        TaviUpdateFirmwareDialog dialog(bench.device, nullptr,
                                        loopback(bench.sim->bootloaderPort(), 50));
        dialog.show();
        chooseFile(&dialog, path);
        bench.sim->clearRequestLog();
        auto *update = child<QPushButton>(&dialog, "updateFirmwareButton");
        auto *log = child<QTextEdit>(&dialog, "updateLogTextEdit");
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(&dialog)->isEnabled(), 60000);
        QStringList lines = logLines(log);
        QCOMPARE(lines.mid(1, 1), QStringList{kNotSent});
        QVERIFY(!lines.contains(QStringLiteral("Info: Device rebooted")));
        QCOMPARE(lines.last(), kConnectFailed);
        QCOMPARE(lineColours(log)[1], QColor(Qt::red));
        QVERIFY(!bench.log().contains(QStringLiteral("device/rebootToBootloader")));
        QCOMPARE(bench.sim->mode(), Mode::Scanner);

        QCOMPARE(bench.device->open(), static_cast<int>(tavi_sdk::RESULT_OK));
        const int before = lines.size();
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(&dialog)->isEnabled(), 60000);
        lines = finalLog(log).mid(before);
        QCOMPARE(lines.first(), QStringLiteral("Info: Device rebooted"));
        QCOMPARE(lines[lines.size() - 3], kSuccess);
        // It was not connected when the dialog asked it who it is.
        QCOMPARE(lines.last(), kVersions + "unknown -> 0307");
        QVERIFY(bench.sim->waitForMode(Mode::Scanner, 10s));
        QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0307"));
    }

    void dialogFullUpdate() {
        TaviDialogFixture bench({}, true);
        QVERIFY(bench.opened);
        const QString path = writeFile(dir, QStringLiteral("scanner.bin"), image(2000));
        auto *dialog = new TaviUpdateFirmwareDialog(bench.device, nullptr,
                                                    loopback(bench.sim->bootloaderPort()));
        QPointer<TaviUpdateFirmwareDialog> guard(dialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        auto *log = child<QTextEdit>(dialog, "updateLogTextEdit");
        auto *update = child<QPushButton>(dialog, "updateFirmwareButton");
        auto *choose = child<QPushButton>(dialog, "chooseFirmwareButton");

        chooseFile(dialog, path);
        QCOMPARE(child<QLineEdit>(dialog, "firmwarePathLineEdit")->text(), path);
        QVERIFY(update->isEnabled());
        bench.sim->clearRequestLog();
        QTest::mouseClick(update, Qt::LeftButton);
        QVERIFY(!update->isEnabled() && !choose->isEnabled() && !closeButton(dialog)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(dialog)->isEnabled(), 60000);

        const QStringList lines = finalLog(log);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QStringLiteral("Info: Selected ") + path);
        QCOMPARE(lines[1], QStringLiteral("Info: Device rebooted"));
        // The scanner is still rebooting at first: at least one dot, then done.
        QVERIFY2(QRegularExpression(QRegularExpression::escape(kContactPrefix) + "\\.+done$")
                     .match(lines[2])
                     .hasMatch(),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], kPrepare + "done");
        QCOMPARE(lines[4], kWriting);
        QCOMPARE(lines[5], kSuccess);
        QVERIFY2(isReturnWait(lines[6]), qPrintable(lines[6]));
        QCOMPARE(lines[7], kVersions + "0201 -> 0305");
        QCOMPARE(child<QLabel>(dialog, "targetLabel")->text(),
                 QStringLiteral("Scanner: TAVI-S1, serial SIM-000001, firmware 0201"));
        QCOMPARE(child<QProgressBar>(dialog, "updateProgressBar")->value(), 1000);
        QVERIFY2(child<QLabel>(dialog, "progressLabel")->text().startsWith("2.0 kB of 2.0 kB"),
                 qPrintable(child<QLabel>(dialog, "progressLabel")->text()));
        for (const QColor &colour : lineColours(log)) {
            QCOMPARE(colour, QColor(Qt::blue));
        }
        // Completed: only Close is left.
        QVERIFY(!update->isEnabled());
        QVERIFY(!choose->isEnabled());
        QCOMPARE(bench.log().count(QStringLiteral("device/rebootToBootloader")), 1);
        QVERIFY(bench.sim->waitForMode(Mode::Scanner, 10s));
        QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0305"));
        saveScreenshot(dialog, "tavi_update_firmware_dialog");

        QTest::mouseClick(closeButton(dialog), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
    }

    void dialogRetryDoesNotRebootAgain() {
        TaviDialogFixture bench({}, true);
        QCOMPARE(bench.sim->command("bootfail begin"), std::string("ok"));
        const QString path = writeFile(dir, QStringLiteral("retry.bin"), image(700, "0400"));
        TaviUpdateFirmwareDialog dialog(bench.device, nullptr,
                                        loopback(bench.sim->bootloaderPort()));
        dialog.show();
        chooseFile(&dialog, path);
        bench.sim->clearRequestLog();
        auto *update = child<QPushButton>(&dialog, "updateFirmwareButton");
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(&dialog)->isEnabled(), 60000);
        auto *log = child<QTextEdit>(&dialog, "updateLogTextEdit");
        const QStringList failed = logLines(log);
        QCOMPARE(failed[failed.size() - 2], kWriteFailed);
        QCOMPARE(lineColours(log)[failed.size() - 2], QColor(Qt::red));
        // The dialog says where the scanner is and offers the retry from the bootloader.
        QCOMPARE(failed.last(), kRetryOffer.arg(bench.sim->bootloaderPort()));
        // Failed: everything is enabled again.
        QVERIFY(update->isEnabled());
        QVERIFY(child<QPushButton>(&dialog, "chooseFirmwareButton")->isEnabled());
        saveScreenshot(&dialog, "tavi_update_firmware_dialog_failed");

        QCOMPARE(bench.sim->command("bootfail none"), std::string("ok"));
        const int lines = logLines(log).size();
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(&dialog)->isEnabled(), 60000);
        const QStringList retry = finalLog(log).mid(lines);
        QCOMPARE(retry.mid(0, 4),
                 (QStringList{kContactPrefix + ".done", kPrepare + "done", kWriting, kSuccess}));
        QCOMPARE(retry.size(), 6);
        QCOMPARE(retry.last(), kVersions + "0201 -> 0400");
        QCOMPARE(bench.log().count(QStringLiteral("device/rebootToBootloader")), 1);
        QVERIFY(bench.sim->waitForMode(Mode::Scanner, 10s));
        QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0400"));
    }

    void dialogFileChoiceAndLog() {
        TaviUpdateFirmwareDialog dialog(nullptr);
        dialog.show();
        // A path is shown as it is, never read as markup.
        const QString first = writeFile(dir, QStringLiteral("<b>first&amp;.bin"), image(10));
        const QString second = writeFile(dir, QStringLiteral("second.bin"), image(10));
        chooseFile(&dialog, first);
        chooseFile(&dialog, second);
        chooseFile(&dialog, QString());  // cancelled: nothing changes
        auto *log = child<QTextEdit>(&dialog, "updateLogTextEdit");
        QCOMPARE(child<QLineEdit>(&dialog, "firmwarePathLineEdit")->text(), second);
        // Two lines for three choices: the cancelled one adds none.
        QCOMPARE(logLines(log), (QStringList{QStringLiteral("Info: Selected ") + first,
                                             QStringLiteral("Info: Selected ") + second}));

        dialog.onMessageEvent(kErrorMessage, QStringLiteral("broken"));
        dialog.onMessageEvent(QtInfoMsg, QStringLiteral("."), true);
        dialog.onMessageEvent(QtWarningMsg, QStringLiteral("other"));
        // The appended dot joins the error line. A warning is a level the dialog has no word for,
        // so its line starts with the bare colon.
        QCOMPARE(logLines(log).mid(2),
                 (QStringList{QStringLiteral("Error: broken."), QStringLiteral(": other")}));
        // An appended fragment takes its level's colour; another level keeps the colour.
        QTextCursor cursor(log->document()->findBlockByNumber(2));
        // At the end of the block charFormat() describes the last character, which is the appended
        // dot and not the red text before it.
        cursor.movePosition(QTextCursor::EndOfBlock);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::blue));
        // The last line is blue and not red, because the warning kept the colour left by the dot,
        // the fragment written just before it.
        QCOMPARE(lineColours(log), (QList<QColor>{Qt::blue, Qt::blue, Qt::red, Qt::blue}));
    }

    // Choose asks for one firmware image, starting on the desktop, with the dialog as parent;
    // where the desktop folder does not exist, in the home folder.
    void dialogFileChooserArguments_data() {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("desktop folder exists") << true;
        QTest::newRow("no desktop folder") << false;
    }
    void dialogFileChooserArguments() {
        QFETCH(bool, desktop);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
        const QString desktopFolder =
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QVERIFY(desktopFolder.startsWith(home.path()));
        if (desktop) {
            QVERIFY(QDir().mkpath(desktopFolder));
        }
        TaviUpdateFirmwareDialog dialog(nullptr);
        QWidget *parent = nullptr;
        QStringList arguments;
        dialog.setFileChooser([&](QWidget *owner, const QString &caption, const QString &folder,
                                  const QString &filter) {
            parent = owner;
            arguments = QStringList{caption, folder, filter};
            return QString();
        });
        QTest::mouseClick(child<QPushButton>(&dialog, "chooseFirmwareButton"), Qt::LeftButton);
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        if (oldConfig.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        }
        QCOMPARE(parent, static_cast<QWidget *>(&dialog));
        QCOMPARE(arguments, (QStringList{QStringLiteral("Choose Firmware File"),
                                         desktop ? desktopFolder : home.path(),
                                         QStringLiteral("Firmware (*.bin)")}));
    }

    // Before the scanner is touched: the bootloader's address must be reachable from this
    // computer (else the dialog refuses with the reason and sends nothing), and the operator is
    // asked, with the scanner's identity, before it is sent into its bootloader.
    void dialogChecksBeforeTheReboot() {
        TaviDialogFixture bench({}, true);
        QVERIFY(bench.opened);
        const QString path = writeFile(dir, QStringLiteral("checked.bin"), image(600));
        BootloaderEndpoint elsewhere;
        elsewhere.address = "203.0.113.161";  // no computer has an interface on TEST-NET-3
        TaviUpdateFirmwareDialog refused(bench.device, nullptr, elsewhere);
        refused.show();
        chooseFile(&refused, path);
        int asked = 0;
        refused.setConfirmation([&](QWidget *, const QString &, const QString &) {
            ++asked;
            return true;
        });
        QTest::mouseClick(child<QPushButton>(&refused, "updateFirmwareButton"), Qt::LeftButton);
        auto *log = child<QTextEdit>(&refused, "updateLogTextEdit");
        QVERIFY2(logLines(log).last().startsWith(
                     "Error: Not started: this computer has no interface on the bootloader's "
                     "network: a TAVI scanner's bootloader answers at 203.0.113.161:2105, and "
                     "none of this computer's IPv4 networks ("),
                 qPrintable(logLines(log).last()));
        QVERIFY(logLines(log).last().endsWith("nothing was sent to the scanner"));
        QCOMPARE(asked, 0);
        QVERIFY(child<QPushButton>(&refused, "updateFirmwareButton")->isEnabled());
        QVERIFY(closeButton(&refused)->isEnabled());

        // Reachable, but the operator says no: nothing is sent either.
        TaviUpdateFirmwareDialog declined(bench.device, nullptr,
                                          loopback(bench.sim->bootloaderPort()));
        declined.show();
        chooseFile(&declined, path);
        QString question;
        declined.setConfirmation([&](QWidget *, const QString &, const QString &text) {
            question = text;
            return false;
        });
        QTest::mouseClick(child<QPushButton>(&declined, "updateFirmwareButton"), Qt::LeftButton);
        QVERIFY2(question.startsWith("Restart TAVI-S1 (serial SIM-000001, firmware 0201) into its "
                                     "bootloader and write checked.bin into it?"),
                 qPrintable(question));
        QCOMPARE(logLines(child<QTextEdit>(&declined, "updateLogTextEdit")).size(), 1);
        QVERIFY(child<QPushButton>(&declined, "updateFirmwareButton")->isEnabled());
        QVERIFY(!bench.log().contains(QStringLiteral("device/rebootToBootloader")));
        QCOMPARE(bench.sim->mode(), Mode::Scanner);
    }

    // A large image: the GUI thread takes in a few progress reports a second, however many
    // pieces, and keeps handling its events throughout. The longest time it was held is
    // printed; what is checked is that the bar moved in many steps while the log stayed short.
    void dialogLargeImageKeepsTheWindowResponsive() {
        TaviDialogFixture bench({}, true);
        QVERIFY(bench.opened);
        const int megabytes = qEnvironmentVariableIntValue("QUILLON_FIRMWARE_TEST_MB") > 0
                                  ? qEnvironmentVariableIntValue("QUILLON_FIRMWARE_TEST_MB")
                                  : 64;
        const QString path =
            writeFile(dir, QStringLiteral("large.bin"), image(megabytes * 1024 * 1024, "0600"));
        TaviUpdateFirmwareDialog dialog(bench.device, nullptr,
                                        loopback(bench.sim->bootloaderPort()));
        dialog.show();
        chooseFile(&dialog, path);
        auto *bar = child<QProgressBar>(&dialog, "updateProgressBar");
        QSet<int> seen;
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer tick;
        bool pictured = false;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.restart());
            seen.insert(bar->value());
            if (!pictured && bar->value() >= 400) {
                pictured = true;
                saveScreenshot(&dialog, "tavi_update_firmware_dialog_writing");
                sinceTick.restart();  // the picture is the test's own work
            }
        });
        sinceTick.start();
        tick.start(5);
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(child<QPushButton>(&dialog, "updateFirmwareButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(&dialog)->isEnabled(), 900000);
        tick.stop();
        qInfo("%d MB image written in %.1f s; longest GUI-thread block %lld ms", megabytes,
              elapsed.elapsed() / 1000.0, static_cast<long long>(longest));
        QCOMPARE(bar->value(), 1000);
        QVERIFY2(seen.size() >= 10, qPrintable(QString::number(seen.size())));
        const QStringList lines = finalLog(child<QTextEdit>(&dialog, "updateLogTextEdit"));
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.last(), kVersions + "0201 -> 0600");
    }

    // Without a replacement Choose opens the real file dialog, modal over this one, for one
    // existing *.bin file. The test only cancels it: accepting it may open a message box of its
    // own (a name it cannot yet resolve, say), and that would wait for an answer nobody gives.
    void dialogChooseOpensTheFileDialog() {
        TaviUpdateFirmwareDialog dialog(nullptr);
        dialog.show();
        QString title;
        QStringList filters;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QWidget *parent = nullptr;
        // The click does not return while the modal file dialog runs, so the answer has to come
        // from a timer fired by that dialog's event loop. It repeats, since the file dialog may
        // not be active yet when it first fires.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!files) {
                return;
            }
            // Stopped before anything else, both to answer just once and because a stopped timer
            // is the proof, checked below, that a file dialog was found.
            answer.stop();
            title = files->windowTitle();
            filters = files->nameFilters();
            mode = files->fileMode();
            parent = files->parentWidget();
            files->reject();
        });
        answer.start();
        QTest::mouseClick(child<QPushButton>(&dialog, "chooseFirmwareButton"), Qt::LeftButton);
        QVERIFY2(!answer.isActive(), "no file dialog was opened");
        QCOMPARE(title, QStringLiteral("Choose Firmware File"));
        QCOMPARE(filters, QStringList{QStringLiteral("Firmware (*.bin)")});
        QCOMPARE(mode, QFileDialog::ExistingFile);
        QCOMPARE(parent, static_cast<QWidget *>(&dialog));
        // Cancelled: nothing changes.
        QVERIFY(child<QLineEdit>(&dialog, "firmwarePathLineEdit")->text().isEmpty());
        QVERIFY(!child<QPushButton>(&dialog, "updateFirmwareButton")->isEnabled());
        QVERIFY(child<QTextEdit>(&dialog, "updateLogTextEdit")->toPlainText().isEmpty());
    }

    void dialogClosedWhileUpdating_data() {
        QTest::addColumn<bool>("finished");
        QTest::newRow("while connecting") << false;
        QTest::newRow("with the worker's reports still queued") << true;
    }
    void dialogClosedWhileUpdating() {
        QFETCH(bool, finished);
        TaviDialogFixture bench({}, true);
        const QString path = writeFile(dir, QStringLiteral("closing.bin"), image(1500));
        // While connecting: a bootloader port where nothing listens; sixteen attempts of 250 ms.
        const std::uint16_t port = finished ? bench.sim->bootloaderPort() : 1;
        auto *dialog = new TaviUpdateFirmwareDialog(bench.device, nullptr, loopback(port, 250));
        QPointer<TaviUpdateFirmwareDialog> guard(dialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        chooseFile(dialog, path);
        QTest::mouseClick(child<QPushButton>(dialog, "updateFirmwareButton"), Qt::LeftButton);

        if (finished) {
            // The update ends on the worker's thread while the GUI thread handles nothing.
            QVERIFY(bench.sim->waitForMode(Mode::Bootloader, 10s));
            QVERIFY(bench.sim->waitForMode(Mode::Scanner, 30s));
            delete dialog;
        } else {
            // mid(6, 20) skips "Info: " and leaves "Contacting bootloade", enough to tell that the
            // worker is running.
            QTRY_VERIFY(child<QTextEdit>(dialog, "updateLogTextEdit")
                            ->toPlainText()
                            .contains(kContactPrefix.mid(6, 20)));
            // While the update runs, every way of closing is refused at once: Escape, the
            // window's close button (a close event), and accept()/reject(). Closing would
            // destroy the dialog, whose destructor waits for the rest of the update.
            QElapsedTimer blocked;
            blocked.start();
            QTest::keyClick(dialog, Qt::Key_Escape);
            // Delivers a pending deleteLater() right now. Without it a dialog that had wrongly
            // closed would still exist at the next check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            qInfo("Escape during an update held the GUI thread %lld ms", blocked.elapsed());
            QVERIFY(guard);
            // A new event counts as accepted, so the dialog has to refuse it actively for the
            // check below to pass.
            QCloseEvent close;
            QCoreApplication::sendEvent(dialog, &close);
            QVERIFY(!close.isAccepted());
            dialog->reject();
            dialog->accept();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qint64 ms = blocked.elapsed();
            qInfo("closing attempts during an update held the GUI thread %lld ms", ms);
            QVERIFY(guard);
            QVERIFY(dialog->isVisible());
            // The sixteen attempts take about 4 s together, so a closing attempt that waited for
            // the worker would be likely to exceed this limit.
            QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
            // Once the update has failed, the dialog closes as before, and quickly.
            QTRY_VERIFY_WITH_TIMEOUT(closeButton(dialog)->isEnabled(), 30000);
            blocked.restart();
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
            // The worker has ended by now, so the destructor has nothing left to wait for.
            QVERIFY2(blocked.elapsed() < 2000, qPrintable(QString::number(blocked.elapsed())));
        }
        QVERIFY(guard.isNull());
        QCoreApplication::processEvents();  // what the worker queued is dropped, nothing crashes
        if (finished) {
            // Deleting the dialog did not cut the update short: the scanner runs the new image.
            QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0305"));
        }
    }

    // The whole update on the product's own bootloader endpoint, 192.168.10.161:2105. Only
    // inside the isolated namespace that the ctest entry dialogs_firmware_update_netns makes
    // (scripts/netns-run --addr 192.168.10.161/24), where that address is this machine's own.
    void endToEndAtFixedBootloaderAddress() {
        if (!insideFixedAddressNamespace()) {
            QSKIP("needs the isolated namespace of dialogs_firmware_update_netns");
        }
        TaviDialogFixture bench(atFixedBootloaderAddress());
        QVERIFY(bench.opened);
        const QString path = writeFile(dir, QStringLiteral("fixed.bin"), image(3000, "0500"));
        TaviUpdateFirmwareDialog dialog(bench.device);  // the product's endpoint and time-out
        dialog.show();
        chooseFile(&dialog, path);
        QTest::mouseClick(child<QPushButton>(&dialog, "updateFirmwareButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(&dialog)->isEnabled(), 60000);

        const QStringList lines = finalLog(child<QTextEdit>(&dialog, "updateLogTextEdit"));
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[1], QStringLiteral("Info: Device rebooted"));
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("^Info: Contacting bootloader \\(192\\.168\\.10\\.161\\)\\.+done$"))
                .match(lines[2])
                .hasMatch(),
            qPrintable(lines[2]));
        QCOMPARE(lines[3], kPrepare + "done");
        QCOMPARE(lines[4], kWriting);
        QCOMPARE(lines[5], kSuccess);
        QCOMPARE(lines[7], kVersions + "0201 -> 0500");
        QVERIFY(bench.sim->waitForMode(Mode::Scanner, 10s));
        QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0500"));
        saveScreenshot(&dialog, "tavi_update_firmware_dialog_fixed_address");
    }

    // A failure once the scanner waits in its bootloader at the fixed address: the dialog says
    // so and offers the retry, which goes to the bootloader directly and finishes the update.
    void retryFromBootloaderAtFixedAddress() {
        if (!insideFixedAddressNamespace()) {
            QSKIP("needs the isolated namespace of dialogs_firmware_update_netns");
        }
        TaviDialogFixture bench(atFixedBootloaderAddress());
        QVERIFY(bench.opened);
        QCOMPARE(bench.sim->command("bootfail write"), std::string("ok"));
        const QString path = writeFile(dir, QStringLiteral("again.bin"), image(5000, "0501"));
        TaviUpdateFirmwareDialog dialog(bench.device);
        dialog.show();
        chooseFile(&dialog, path);
        auto *update = child<QPushButton>(&dialog, "updateFirmwareButton");
        auto *log = child<QTextEdit>(&dialog, "updateLogTextEdit");
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(closeButton(&dialog)->isEnabled(), 60000);
        const QStringList failed = logLines(log);
        QCOMPARE(failed[failed.size() - 2], kWriteFailed);
        QCOMPARE(failed.last(),
                 QStringLiteral("Info: Nothing was committed: the scanner waits in its bootloader "
                                "at 192.168.10.161:2105 with firmware 0201 as before. Update "
                                "tries again from the bootloader"));
        QCOMPARE(bench.sim->mode(), Mode::Bootloader);
        QVERIFY(update->isEnabled());
        saveScreenshot(&dialog, "tavi_update_firmware_dialog_retry_offered");

        QCOMPARE(bench.sim->command("bootfail none"), std::string("ok"));
        QTest::mouseClick(update, Qt::LeftButton);
        const QStringList lines = finalLog(log).mid(failed.size());
        QCOMPARE(lines.first(), kContactPrefix192 + ".done");
        QVERIFY(lines.contains(kSuccess));
        QCOMPARE(lines.last(), kVersions + "0201 -> 0501");
        QCOMPARE(bench.log().count(QStringLiteral("device/rebootToBootloader")), 1);
        QCOMPARE(bench.sim->identity().firmwareVersion(), std::string("0501"));
    }

private:
    // Holds the images of the whole run and is removed with the test object.
    QTemporaryDir dir;
};

QTEST_MAIN(FirmwareUpdateTest)
#include "FirmwareUpdateTest.moc"
