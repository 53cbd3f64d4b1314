#include "app/RecordingPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/GenericDevice.h"
#include "core/LaserScan.h"
#include "core/StreamRecording.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"

// The open recording, shared with the scan thread's connection: it lives as long as either.
struct WindowRecording {
    StreamRecording stream;
    QString path;
    QString note;  // what the file lacks, in sight while it records
};

namespace {

// What has reached the file (the recorder hands data on about once a second).
QString fileSize(uint64_t bytes) {
    if (bytes < 1000000) {
        return QStringLiteral("%1 kB").arg(static_cast<double>(bytes) / 1e3, 0, 'f', 1);
    }
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1e6, 0, 'f', 2);
}

// The scanner as `stream --record` names it: family, model, serial number, firmware (newer
// family) and address.
recording::ScannerIdentity identityOf(DeviceListViewItem &row, const QString &model,
                                      const QString &serial, const QString &firmware) {
    recording::ScannerIdentity identity;
    const GenericDevice &device = row.genericDevice();
    identity.family = device.family();
    identity.address = GenericDevice::addressOf(device.info()).toString();
    identity.model = model.toStdString();
    identity.serial = serial.toStdString();
    identity.firmware = firmware.toStdString();
    return identity;
}

}  // namespace

RecordingPanel::RecordingPanel(DeviceListView *list, QWidget *parent)
    : QGroupBox(parent),
      list_(list),
      button_(new QPushButton(this)),
      status_(new QLabel(this)),
      chooser_([](QWidget *panel) {
          return QFileDialog::getSaveFileName(panel, tr("Record Scans"),
                                              QDir::home().filePath(QStringLiteral("scans.mcap")),
                                              tr("MCAP recording (*.mcap)"));
      }) {
    setObjectName(QStringLiteral("recordingGroupBox"));
    setTitle(tr("Record"));
    auto *layout = new QVBoxLayout(this);
    button_->setObjectName(QStringLiteral("recordButton"));
    button_->setText(tr("Record..."));
    layout->addWidget(button_);
    status_->setObjectName(QStringLiteral("recordingLabel"));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setText(tr("Not recording"));
    layout->addWidget(status_);
    connect(button_, &QPushButton::clicked, this, &RecordingPanel::onButtonClicked);
    refresh_.setInterval(500);
    connect(&refresh_, &QTimer::timeout, this, &RecordingPanel::refresh);
    connect(list_, &DeviceListView::itemDeactivated, this, [this] {
        if (isAsking()) {
            endAsking();
            say(tr("Not recording: the stream ended"), true);
        }
        if (isRecording()) {
            stop(tr("the stream ended"));
        }
    });
}

RecordingPanel::~RecordingPanel() {
    // The window closes: the file is finished before it goes (what it says then is dropped
    // with the panel's posted events).
    if (isRecording()) {
        stop();
    }
    if (closer_.joinable()) {
        closer_.join();
    }
}

void RecordingPanel::setFileChooser(FileChooser chooser) {
    chooser_ = std::move(chooser);
}

void RecordingPanel::say(const QString &text, bool error) {
    status_->setStyleSheet(error ? QStringLiteral("color: #B00000;") : QString());
    status_->setText(text);
}

void RecordingPanel::onButtonClicked() {
    if (isRecording()) {
        stop();
        return;
    }
    if (isAsking() || isFinishing()) {
        return;
    }
    if (!list_->activeItem()) {
        say(tr("Click a scanner's row to stream it, then record"), true);
        return;
    }
    const QString path = chooser_(this);
    if (!path.isEmpty()) {
        start(path);
    }
}

bool RecordingPanel::start(const QString &path) {
    if (isRecording() || isAsking() || isFinishing()) {
        return false;
    }
    DeviceListViewItem *row = list_->activeItem();
    if (!row || !row->requestIdentity()) {
        say(tr("Click a scanner's row to stream it, then record"), true);
        return false;
    }
    asking_ = row;
    askingPath_ = path;
    answer_ = connect(row, &DeviceListViewItem::identityAnswered, this,
                      [this, row](bool answered, const QString &model, const QString &serial,
                                  const QString &firmware) {
                          onIdentity(row, answered, model, serial, firmware);
                      });
    // One recording at a time: no second click while the scanner is asked.
    button_->setEnabled(false);
    say(tr("Asking the scanner for its serial number and firmware..."), false);
    return true;
}

void RecordingPanel::endAsking() {
    disconnect(answer_);
    asking_.clear();
    askingPath_.clear();
    button_->setEnabled(!isFinishing());
}

void RecordingPanel::onIdentity(DeviceListViewItem *row, bool answered, const QString &model,
                                const QString &serial, const QString &firmware) {
    const QString path = askingPath_;
    const bool wanted = asking_ == row;
    endAsking();
    // An answer that comes after its stream has stopped opens nothing.
    if (!wanted || row != list_->activeItem() || !row->isStreaming()) {
        return;
    }
    auto recording = std::make_shared<WindowRecording>();
    recording->path = path;
    if (!answered) {
        recording->note = tr("the scanner did not say its serial number and firmware");
    }
    recording::RecordingOptions options;
    options.writer = "quillon " QUILLON_VERSION;
    options.dropWhenBehind = true;  // the scan thread is never held up by the disk
    // Made on the recorder's thread: a disk that is slow to take the header, or a FIFO nobody
    // reads yet, holds up no window; a file that cannot be made is said by refresh().
    recording->stream.openInBackground(path.toStdString(),
                                       identityOf(*row, model, serial, firmware), options);
    recording_ = recording;
    // Every assembled scan with its stamp, on the scan thread; /diagnostics once a second
    // there too, where the scanner's clock model lives.
    scans_ = connect(
        row, &DeviceListViewItem::laserScanAssembled, this,
        [recording, row](std::shared_ptr<LaserScan> scan, qint64 firstRayNs) {
            recording->stream.onScan(scan.get(), firstRayNs);
            if (recording->stream.diagnosticsDue()) {
                recording->stream.onHealth(row->healthSnapshot(),
                                           row->genericDevice().clock().description());
            }
        },
        Qt::DirectConnection);
    button_->setText(tr("Stop"));
    refresh_.start();
    refresh();
}

void RecordingPanel::stop(const QString &why) {
    if (isAsking()) {
        endAsking();
    }
    disconnect(scans_);
    refresh_.stop();
    std::shared_ptr<WindowRecording> recording = std::move(recording_);
    button_->setText(tr("Record..."));
    if (!recording) {
        return;
    }
    const bool failedBefore = recording->stream.failed();
    if (!failedBefore) {  // a failure stays in sight
        say(tr("Finishing %1: writing what is still queued...")
                .arg(QFileInfo(recording->path).fileName()),
            false);
    }
    // Closing waits for the disk to take everything queued (up to the recorder's whole queue):
    // off the GUI thread, and no new recording until it is done.
    button_->setEnabled(false);
    closer_ = std::thread([this, recording, failedBefore, why] {
        const bool closed = recording->stream.close();
        QMetaObject::invokeMethod(
            this,
            [this, recording, failedBefore, closed, why] {
                finished(recording, failedBefore, closed, why);
            },
            Qt::QueuedConnection);
    });
}

void RecordingPanel::finished(const std::shared_ptr<WindowRecording> &recording, bool failedBefore,
                              bool closed, const QString &why) {
    if (closer_.joinable()) {
        closer_.join();  // it has said all it does
    }
    button_->setEnabled(!isAsking());
    const QString name = QFileInfo(recording->path).fileName();
    const QString counts = tr("%1 scans, %2")
                               .arg(recording->stream.scansInFile())
                               .arg(fileSize(recording->stream.bytesWritten()));
    if (failedBefore) {
        return;  // the failure stays in sight
    }
    if (!closed) {
        say(tr("%1: %2").arg(name, QString::fromStdString(recording->stream.error())), true);
        return;
    }
    const QString dropped = QString::fromStdString(recording->stream.droppedText());
    QString text = why.isEmpty() ? tr("Recorded %1: %2").arg(name, counts)
                                 : tr("Recorded %1: %2 (%3)").arg(name, counts, why);
    if (!dropped.isEmpty()) {
        text += QStringLiteral("; ") + dropped;
    }
    say(text, !dropped.isEmpty());
}

void RecordingPanel::refresh() {
    if (!recording_) {
        return;
    }
    const StreamRecording &recorder = recording_->stream;
    const QString name = QFileInfo(recording_->path).fileName();
    if (recorder.failed() && !recorder.opened()) {
        say(tr("Not recording: %1").arg(QString::fromStdString(recorder.error())), true);
        stop();
        return;
    }
    if (recorder.failed()) {
        say(tr("Recording stopped: %1; the file keeps the %2 scans before it. Streaming goes on.")
                .arg(QString::fromStdString(recorder.error()))
                .arg(recorder.scansInFile()),
            true);
        stop();
        return;
    }
    if (!recorder.opened()) {
        say(tr("Opening %1...").arg(name), false);  // a FIFO waits for its reader
        return;
    }
    // Scans the disk could not keep up with stay in sight too.
    const QString dropped = QString::fromStdString(recorder.droppedText());
    QString text = tr("Recording %1: %2, %3 scans")
                       .arg(name, fileSize(recorder.bytesWritten()))
                       .arg(recorder.scansWritten());
    if (!dropped.isEmpty()) {
        text += QStringLiteral("; ") + dropped;
    }
    if (!recording_->note.isEmpty()) {
        text += QStringLiteral("; ") + recording_->note;
    }
    say(text, !dropped.isEmpty());
}
