#pragma once

#include <QCheckBox>
#include <QFormLayout>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "gui/devices/DeviceListDiscovery.h"

class DeviceListScrollArea;
class DeviceListView;

namespace Ui {

// The side panel that floats over the scan view: the device list at the top left, the hidden
// log pane below it, the logo and the "View", "Cursor" and "Tracked Point" groups at the right.
// The layout sits on the graphics view itself, not on its viewport.
struct LaserScanView {
    QHBoxLayout *horizontalLayout_2;
    QVBoxLayout *verticalLayout_4;
    QHBoxLayout *horizontalLayout;
    QVBoxLayout *verticalLayout;
    DeviceListScrollArea *deviceListScrollArea;
    DeviceListView *widget;
    QSpacerItem *verticalSpacer;
    QSpacerItem *horizontalSpacer;
    QTextBrowser *logTextBrowser;
    QVBoxLayout *verticalLayout_2;
    QLabel *label;
    QSpacerItem *verticalSpacer_3;
    QGroupBox *groupBox;
    QVBoxLayout *verticalLayout_3;
    QCheckBox *lockGridCheckBox;
    QCheckBox *showAxisCheckBox;
    QCheckBox *trackMouseCheckBox;
    QCheckBox *renderIntensityCheckBox;
    QPushButton *resetViewButton;
    QGroupBox *groupBox_2;
    QFormLayout *formLayout_2;
    QLabel *label_3;
    QLabel *cursorPositionLabel;
    QLabel *label_2;
    QLabel *cursorDistanceLabel;
    QGroupBox *groupBox_4;
    QFormLayout *formLayout;
    QLabel *label_6;
    QLabel *trackedPointPositionLabel;
    QLabel *label_8;
    QLabel *trackedPointDistanceLabel;
    QLabel *label_7;
    QLabel *trackedPointIntensityLabel;
    QSpacerItem *verticalSpacer_2;

    void setupUi(QGraphicsView *view);
    // The device list discovers scanners with `discovery` instead of the product's own.
    void setupUi(QGraphicsView *view, DeviceListDiscovery discovery);
    void retranslateUi(QGraphicsView *view);
};

}  // namespace Ui
