/*
 * Plays a recorded scan file through the GUI: a worker thread reads the scans and waits until each
 * is due, and the GUI thread emits them as signals. load() stops what is playing and tries the
 * file with a throwaway player; a click then goes through setPlaying(), which starts or joins the
 * worker. The worker touches no widget: it posts scans and its end to the GUI thread with the
 * playback's number, and showScan() and ended() drop what is out of date. The two threads share
 * stop_, guarded by mutex_, and the atomics paused_ and looping_.
 */
#include "app/PlaybackRow.h"

#include <chrono>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/LaserScan.h"
#include "core/recording/RecordingPlayer.h"
#include "gui/devices/DeviceListView.h"

namespace {

// Empty unless exactly one local file is carried. The extension is not looked at: load() finds out
// whether the file is a recording.
QString mcapPath(const QMimeData *mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1) {
        return QString();
    }
    const QUrl url = mime->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

PlaybackRow::PlaybackRow(DeviceListView *list, QAbstractScrollArea *dropTarget, QWidget *parent)
    : QWidget(parent),
      list_(list),
      button_(new QPushButton(this)),
      pause_(new QCheckBox(tr("Pause"), this)),
      loop_(new QCheckBox(tr("Loop"), this)),
      status_(new QLabel(this)) {
    setObjectName(QStringLiteral("playbackRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    button_->setObjectName(QStringLiteral("playbackButton"));
    pause_->setObjectName(QStringLiteral("pauseCheckBox"));
    loop_->setObjectName(QStringLiteral("loopCheckBox"));
    row->addWidget(button_);
    row->addWidget(pause_);
    row->addWidget(loop_);
    row->addStretch();
    column->addLayout(row);
    status_->setObjectName(QStringLiteral("playbackLabel"));
    status_->setWordWrap(true);
    // File names and error texts are shown literally, even where they look like markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setMaximumWidth(360);
    status_->setAutoFillBackground(true);
    column->addWidget(status_);
    button_->hide();
    pause_->hide();
    loop_->hide();
    status_->hide();

    connect(button_, &QPushButton::clicked, this, [this] { setPlaying(!playing_); });
    connect(pause_, &QCheckBox::toggled, this, [this](bool paused) {
        {
            // Under the player's lock, so that a player about to wait cannot miss the change.
            std::lock_guard<std::mutex> lock(mutex_);
            paused_ = paused;
        }
        wake_.notify_all();
    });
    // No wake-up here: the worker reads looping_ again before each scan.
    connect(loop_, &QCheckBox::toggled, this, [this](bool loop) { looping_ = loop; });
    // One stream at a time: a live row that starts stops the playback.
    connect(list_, &DeviceListView::itemActivated, this, [this] {
        if (playing_) {
            setPlaying(false);
        }
    });
    // Files dropped on the scan view.
    viewport_ = dropTarget->viewport();
    dropTarget->setAcceptDrops(true);
    viewport_->setAcceptDrops(true);
    viewport_->installEventFilter(this);
}

PlaybackRow::~PlaybackRow() {
    if (viewport_) {
        viewport_->removeEventFilter(this);
    }
    // The worker uses this object, and destroying a std::thread that is still joinable ends the
    // program.
    stopThread();
}

void PlaybackRow::say(const QString &text, bool error) {
    status_->setStyleSheet(error ? QStringLiteral("QLabel { color: #B00000; background-color: "
                                                  "#FFF0F0; padding: 4px; }")
                                 : QStringLiteral("QLabel { padding: 4px; }"));
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

bool PlaybackRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == viewport_) {
        if (event->type() == QEvent::DragEnter) {
            auto *drag = static_cast<QDragEnterEvent *>(event);
            if (!mcapPath(drag->mimeData()).isEmpty()) {
                // Qt delivers a drop only where the drag was accepted first.
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString path = mcapPath(drop->mimeData());
            if (!path.isEmpty()) {
                drop->acceptProposedAction();
                load(path);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A file that fails still stops the current playback, but path_, name_ and the row stay as they
// were, so an earlier recording can be started again.
bool PlaybackRow::load(const QString &path) {
    setPlaying(false);
    recording::RecordingPlayer check;
    if (!check.open(path.toStdString(), false)) {
        say(tr("%1 cannot be played: %2")
                .arg(QFileInfo(path).fileName(), QString::fromStdString(check.error())),
            true);
        return false;
    }
    path_ = path;
    name_ = QFileInfo(path).fileName();
    button_->setText(tr("%1 [recording]").arg(name_));
    button_->show();
    pause_->show();
    loop_->show();
    say(QString(), false);
    return true;
}

void PlaybackRow::setPlaying(bool playing) {
    if (playing == playing_) {
        return;
    }
    if (!playing) {
        // Joined without a word from the worker, which returns silently on stop_; playbackEnded()
        // is therefore emitted here.
        stopThread();
        playing_ = false;
        button_->setStyleSheet(QString());
        emit playbackEnded();
        return;
    }
    // A live row streaming now stops, as when another row is clicked.
    list_->stopActiveItem();
    playing_ = true;
    button_->setStyleSheet(QStringLiteral("QPushButton { color: #006400; font-weight: bold; }"));
    say(QString(), false);
    play();
}

void PlaybackRow::play() {
    // Assigning to a std::thread that is still joinable would end the program. After the join no
    // worker exists, so stop_ is reset without the lock.
    stopThread();
    stop_ = false;
    const quint64 generation = ++generation_;
    const std::string path = path_.toStdString();
    thread_ = std::thread([this, path, generation] {
        auto end = [this, generation](const std::string &why) {
            const QString error = QString::fromStdString(why);
            QMetaObject::invokeMethod(
                this, [this, generation, error] { ended(generation, error); },
                Qt::QueuedConnection);
        };
        recording::RecordingPlayer player;
        if (!player.open(path, looping_)) {
            end(player.error());
            return;
        }
        quint64 played = 0;
        recording::RecordedScan scan;
        int64_t intervalUs = 0;
        using Clock = std::chrono::steady_clock;
        Clock::time_point due = Clock::now();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Only stop_ cuts this wait short; a toggled "Pause" wakes the worker, which goes
                // back to waiting until `due`. The pause is honoured by the second wait.
                wake_.wait_until(lock, due, [this] { return stop_; });
                wake_.wait(lock, [this] { return stop_ || !paused_; });
                if (stop_) {
                    return;
                }
            }
            player.setLoop(looping_);  // "Loop" as it is now
            if (!player.next(scan, intervalUs)) {
                // next() returns false at the end as well as on failure; ended() takes an empty
                // error as the normal end.
                end(player.error());
                return;
            }
            ++played;
            // A new object for each scan, since `scan` is filled again while the GUI thread may
            // still hold this one.
            auto shown = std::make_shared<LaserScan>(scan.scan);
            QMetaObject::invokeMethod(
                this, [this, generation, shown, played] { showScan(generation, shown, played); },
                Qt::QueuedConnection);
            // Counted from now, not from the previous `due`, so a pause is not caught up in a
            // burst. With an interval of 100000 us and a pause lasting 5 s, the held scan goes out
            // on resuming and the one after it 0.1 s later. A negative interval counts as zero.
            due = Clock::now() + std::chrono::microseconds(intervalUs > 0 ? intervalUs : 0);
        }
    });
}

// Does no harm when no worker runs. The join blocks the GUI thread until the worker has finished
// the read it is in; it cannot deadlock, since the worker only posts to the GUI thread and never
// waits for it.
void PlaybackRow::stopThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PlaybackRow::showScan(quint64 generation, std::shared_ptr<LaserScan> scan, quint64 played) {
    // Stopping leaves generation_ alone, so both tests are needed: a scan left over from playback
    // 1 is dropped by playing_ while nothing plays, and by 1 != 2 once the next playback has
    // started.
    if (!playing_ || generation != generation_) {
        return;  // queued before the playback stopped
    }
    emit scanPlayed(std::move(scan));
    button_->setToolTip(tr("%1 scans played").arg(played));
}

void PlaybackRow::ended(quint64 generation, const QString &error) {
    if (!playing_ || generation != generation_) {
        return;  // a playback stopped since: its thread was joined then
    }
    if (thread_.joinable()) {
        // The worker posts its end as its last act, so this join is short.
        thread_.join();
    }
    // Cleared before playbackEnded() goes out, so that a slot asking isPlaying() gets false.
    playing_ = false;
    button_->setStyleSheet(QString());
    if (!error.isEmpty()) {
        say(tr("%1: %2").arg(name_, error), true);
    } else {
        say(tr("%1: played to its end").arg(name_), false);
    }
    emit playbackEnded();
}
