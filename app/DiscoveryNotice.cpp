/*
 * Shows a warning for as long as the device list reports discovery as unavailable; refresh()
 * decides both whether the label is visible and whether the timer that calls it keeps running.
 */
#include "app/DiscoveryNotice.h"

#include "gui/devices/DeviceListView.h"

DiscoveryNotice::DiscoveryNotice(const DeviceListView *list, QWidget *parent)
    : QLabel(parent), list_(list) {
    setObjectName(QStringLiteral("discoveryNoticeLabel"));
    setText(
        tr("TAVI scanners cannot be found: DNS-SD is not available on this computer "
           "(on Linux avahi-daemon and libavahi-compat-libdnssd1). ORVA-20 scanners are "
           "still found."));
    setWordWrap(true);
    setMaximumWidth(360);
    // Opaque, so that it needs no picture of the scan beneath it.
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("QLabel { background-color: #FFF4CE; color: #802000; "
                       "border: 1px solid #D0A000; padding: 6px; }"));
    poll_.setInterval(2000);
    connect(&poll_, &QTimer::timeout, this, &DiscoveryNotice::refresh);
    // The first check is made directly, since the timer runs only once refresh() has started it.
    refresh();
}

void DiscoveryNotice::refresh() {
    const bool unavailable = list_->taviDiscoveryUnavailable();
    setVisible(unavailable);
    if (unavailable) {
        poll_.start();
    } else {
        // Once hidden, the notice is not checked again.
        poll_.stop();
    }
}
