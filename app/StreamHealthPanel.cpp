/*
 * Shows the stream state of one device row as a form of text labels. Activating a row in the list
 * stores it in last_ and starts the timer; each tick then runs refresh(), which reads the row
 * again and rewrites the labels. Deactivation stops the ticks but keeps last_, so the final
 * readings stay on display.
 */
#include "app/StreamHealthPanel.h"

#include <QFormLayout>
#include <QLabel>

#include "core/ScanHealth.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"

namespace {

QLabel *addRow(QFormLayout *form, const QString &name, const char *objectName, QWidget *parent) {
    auto *value = new QLabel(QStringLiteral("--"), parent);
    value->setObjectName(QString::fromLatin1(objectName));
    // Plain text, so that a name or failure reason containing markup characters appears literally.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    form->addRow(name, value);
    return value;
}

}  // namespace

StreamHealthPanel::StreamHealthPanel(DeviceListView *list, QWidget *parent)
    : QGroupBox(parent), list_(list) {
    setObjectName(QStringLiteral("streamHealthGroupBox"));
    setTitle(tr("Stream"));
    auto *form = new QFormLayout(this);
    scanner_ = addRow(form, tr("Scanner:"), "healthScannerLabel", this);
    state_ = addRow(form, tr("State:"), "healthStateLabel", this);
    rate_ = addRow(form, tr("Scan rate:"), "healthRateLabel", this);
    lost_ = addRow(form, tr("Blocks lost:"), "healthLostLabel", this);
    age_ = addRow(form, tr("Last scan:"), "healthAgeLabel", this);
    failure_ = addRow(form, tr("Last failure:"), "healthFailureLabel", this);
    failure_->setMaximumWidth(220);
    // Room for a reason of a few lines however tight the column gets.
    failure_->setMinimumHeight(failure_->fontMetrics().lineSpacing() * 3);
    // Undoes the wrapping addRow() sets, for the name alone.
    scanner_->setWordWrap(false);
    // Twice a second while anything is to be shown; a click on a row starts it again.
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &StreamHealthPanel::refresh);
    connect(list_, &DeviceListView::itemActivated, this, [this] {
        // Stored before refresh(), which takes its row from last_.
        last_ = list_->activeItem();
        timer_.start();
        refresh();
    });
    connect(list_, &DeviceListView::itemDeactivated, this, [this] {
        // One last reading before the ticks end, so that the labels show the row as it is at
        // deactivation.
        refresh();
        timer_.stop();
    });
}

void StreamHealthPanel::refresh() {
    DeviceListViewItem *row = last_;
    if (!row) {
        scanner_->setText(QStringLiteral("--"));
        state_->setText(QStringLiteral("--"));
        return;
    }
    const bool streaming = row->isStreaming();
    // A single snapshot supplies the rate, the losses and the age.
    const ScanHealth::Snapshot health = row->healthSnapshot();
    // A running stream reads "streaming" even when an earlier failure is on record; that failure
    // still appears in its own row. Only a stream that is not running is told apart as failed or
    // stopped, by whether a failure text exists.
    scanner_->setText(QString::fromStdString(row->displayName()));
    state_->setText(streaming ? tr("streaming")
                              : (row->lastFailure().isEmpty() ? tr("stopped") : tr("failed")));
    rate_->setText(tr("%1 scans/s").arg(health.scansPerSecond, 0, 'f', 1));
    lost_->setText(QString::number(health.blocksLost));
    // Once the stream has ended the note under the device list gives the drawn scan's age.
    age_->setText(streaming && health.hasScan ? tr("%1 s ago").arg(health.sinceLastScan, 0, 'f', 1)
                                              : QStringLiteral("--"));
    failure_->setText(row->lastFailure().isEmpty()
                          ? QStringLiteral("--")
                          : tr("%1 (%2)").arg(row->lastFailure(), row->lastFailureTime()));
    // The empty style sheet takes the red away again once the row reports no failure.
    failure_->setStyleSheet(row->lastFailure().isEmpty() ? QString()
                                                         : QStringLiteral("color: #B00000;"));
}
