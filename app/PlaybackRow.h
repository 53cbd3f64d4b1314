#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QPointer>
#include <QWidget>

class DeviceListView;
class QAbstractScrollArea;
class QCheckBox;
class QLabel;
class QPushButton;
struct LaserScan;

// A recording shown as a row under the device list: `quillon FILE.mcap` or a file dropped on
// the window. Clicking the row streams the recording's scans at their recorded pace through
// the same view, as a scanner's row does (a live row that starts streaming stops it, and it
// stops a live row); "Pause" holds it, "Loop" starts it over at its end. No simulator and no
// network are involved: the scans are read from the file on a thread of the row's own. A file
// that is no recording, or is damaged, is said in one line and shows no row. The row knows no
// view: it hands scans on through its signals, and takes files dropped on `dropTarget`.
class PlaybackRow : public QWidget {
    Q_OBJECT

public:
    PlaybackRow(DeviceListView *list, QAbstractScrollArea *dropTarget, QWidget *parent);
    ~PlaybackRow() override;

    // Shows `path` as the row (replacing one shown before); false (with the reason in sight)
    // when it is no readable recording.
    bool load(const QString &path);
    bool isPlaying() const { return playing_; }

signals:
    // GUI thread: the next scan of the playback, at its recorded pace.
    void scanPlayed(std::shared_ptr<LaserScan> scan);
    // GUI thread: the playback stopped (by a click, at its end or failing).
    void playbackEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPlaying(bool playing);
    void play();
    void stopThread();
    // Of the playback numbered `generation`: a playback stopped since is not this one.
    void showScan(quint64 generation, std::shared_ptr<LaserScan> scan, quint64 played);
    void ended(quint64 generation, const QString &error);
    void say(const QString &text, bool error);

    DeviceListView *list_;
    QPointer<QWidget> viewport_;  // where files are dropped; it may go before this row
    QPushButton *button_;
    QCheckBox *pause_;
    QCheckBox *loop_;
    QLabel *status_;
    QString path_;
    QString name_;
    bool playing_ = false;
    // Counts the playbacks started: what an old playback queued before it was stopped (a scan,
    // its end) arrives with an older number and is ignored. GUI thread.
    quint64 generation_ = 0;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // under mutex_
    std::atomic<bool> paused_{false};
    std::atomic<bool> looping_{false};
};
