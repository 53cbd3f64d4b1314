/*
 * A label that shows itself once the last scan is too old. scanArrived() restarts the clock,
 * check() compares the age on each timer tick, and markStale() enters the old state, which lasts
 * until scanArrived() leaves it.
 */
#include "app/StaleScanMarker.h"

#include <utility>

StaleScanMarker::StaleScanMarker(std::function<void(bool)> dim, std::function<void()> onStale,
                                 QWidget *parent)
    : QLabel(parent), dim_(std::move(dim)), onStale_(std::move(onStale)) {
    setObjectName(QStringLiteral("staleScanLabel"));
    setWordWrap(true);
    setMaximumWidth(360);
    // Opaque, so that it needs no picture of the scan beneath it.
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("QLabel { background-color: #ECECEC; color: #404040; "
                       "border: 1px solid #A0A0A0; padding: 6px; }"));
    hide();
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &StaleScanMarker::check);
}

void StaleScanMarker::scanArrived() {
    sinceScan_.start();
    // A running timer keeps its phase, so staleness shows up to about half a second late: a scan
    // 1400 ms old at one tick is marked at the next, near 1900 ms.
    if (!timer_.isActive()) {
        timer_.start();
    }
    if (stale_) {
        stale_ = false;
        hide();
        dim_(false);
    }
}

// Before the first scan there is nothing to mark, and a scan already old keeps its first reason.
void StaleScanMarker::streamEnded() {
    if (sinceScan_.isValid() && !stale_) {
        markStale(tr("the stream ended"));
    }
}

void StaleScanMarker::check() {
    if (!sinceScan_.isValid()) {
        timer_.stop();
        return;
    }
    if (stale_) {
        showAge();
    } else if (sinceScan_.elapsed() >= kStaleAfterMs) {
        markStale(tr("no newer scan came"));
    }
}

void StaleScanMarker::markStale(const QString &why) {
    stale_ = true;
    why_ = why;
    showAge();
    show();
    onStale_();
    dim_(true);
}

void StaleScanMarker::showAge() {
    const double seconds = sinceScan_.elapsed() / 1000.0;
    setText(tr("Old scan, %1 s old: %2").arg(seconds, 0, 'f', 1).arg(why_));
}
