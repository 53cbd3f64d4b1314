#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <QGroupBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

class DeviceListView;
class DeviceListViewItem;
class QLabel;
class QPushButton;
struct WindowRecording;

// "Record": records the streaming scanner into an MCAP file with the recording of
// `quillon-cli stream --record` (StreamRecording: every assembled scan, taken on the scan
// thread so that the file misses none the window skipped drawing, stamped with the scanner's
// clock, the scanner named with its serial number and firmware, /diagnostics once a second).
// The file's name, size and scan count stay in sight while it runs; a write that fails (disk
// full, unwritable file) is said at once and the recording ends, the stream goes on. The
// recording also ends with its stream. Stopping finishes the file on a thread of its own: what
// is still queued for a slow disk is written there while the window goes on, and Record waits
// for it. The scanner is asked for its identity on the row's scan
// thread: the window goes on while it answers, and the file is opened when it has.
class RecordingPanel : public QGroupBox {
    Q_OBJECT

public:
    // Asks for the file to write: given the panel, gives the path, empty when cancelled. A
    // save-file dialog unless replaced (tests).
    using FileChooser = std::function<QString(QWidget *parent)>;

    RecordingPanel(DeviceListView *list, QWidget *parent);
    ~RecordingPanel() override;

    void setFileChooser(FileChooser chooser);
    bool isRecording() const { return recording_ != nullptr; }
    // Waiting for the scanner's identity before the file is opened.
    bool isAsking() const { return !asking_.isNull(); }
    // A stopped recording's file is being finished (its queue written, its summary added).
    bool isFinishing() const { return closer_.joinable(); }
    // Starts recording the streaming scanner into `path` once it has said its identity; false
    // (with the reason shown) when nothing streams, a recording is started already or the last
    // one is still being finished. A file
    // that cannot be made is said when the answer has come.
    bool start(const QString &path);
    void stop(const QString &why = QString());

private:
    void onButtonClicked();
    void refresh();
    void say(const QString &text, bool error);
    void onIdentity(DeviceListViewItem *row, bool answered, const QString &model,
                    const QString &serial, const QString &firmware);
    void endAsking();
    void finished(const std::shared_ptr<WindowRecording> &recording, bool failedBefore, bool closed,
                  const QString &why);

    DeviceListView *list_;
    QPushButton *button_;
    QLabel *status_;
    QTimer refresh_;
    FileChooser chooser_;
    std::shared_ptr<WindowRecording> recording_;
    QMetaObject::Connection scans_;
    // The row asked for its identity and the file to open when it answers.
    QPointer<DeviceListViewItem> asking_;
    QString askingPath_;
    QMetaObject::Connection answer_;
    // Finishes the stopped recording's file; joined when it has said so, or at destruction.
    std::thread closer_;
};
