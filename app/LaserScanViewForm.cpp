/*
 * Builds the panel's widgets and nested layouts on a graphics view, then fills in their texts. The
 * outer row holds two columns: the device list above the log pane on the left, and the logo above
 * three group boxes on the right. setupUi() assigns the struct's pointers, so it has to run before
 * anything reads them. It calls retranslateUi() once the widgets exist and connects slots by
 * object name last. The widgets belong to their Qt parents, not to this struct, so they die with
 * the view.
 */
#include "app/LaserScanViewForm.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPixmap>
#include <QSizePolicy>

#include <utility>

#include "app/DeviceListScrollArea.h"
#include "gui/devices/DeviceListView.h"

namespace Ui {

void LaserScanView::setupUi(QGraphicsView *view) {
    setupUi(view, DeviceListDiscovery::product());
}

// Meant to run once per view: a second call would build a second set of widgets and overwrite the
// pointers to the first. `discovery` is taken by value because it is moved on into the device
// list.
void LaserScanView::setupUi(QGraphicsView *view, DeviceListDiscovery discovery) {
    // A name the caller has already given is kept.
    if (view->objectName().isEmpty())
        view->setObjectName(QString::fromUtf8("LaserScanView"));
    view->resize(800, 600);

    // Constructed with the view, this layout becomes the view's own. The inner layouts start
    // without a parent and get one when addLayout() puts them into another layout.
    horizontalLayout_2 = new QHBoxLayout(view);
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setObjectName(QString::fromUtf8("verticalLayout_4"));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    // A margin of -1 leaves that side at its default, which is zero for a nested layout. The list
    // is thus inset 20 pixels at the left, 30 at the top and 20 at the bottom.
    verticalLayout->setContentsMargins(20, 30, -1, 20);
    // The list scrolls when its rows would leave the window.
    deviceListScrollArea = new DeviceListScrollArea(view);
    deviceListScrollArea->setObjectName(QString::fromUtf8("deviceListScrollArea"));
    // `discovery` is moved from here and must not be used further down.
    widget = new DeviceListView(deviceListScrollArea, std::move(discovery));
    // The idle-list benchmark finds the device list by this name, so renaming it breaks that
    // lookup.
    widget->setObjectName(QString::fromUtf8("widget"));
    deviceListScrollArea->setWidget(widget);
    verticalLayout->addWidget(deviceListScrollArea);
    // Takes up spare height below the list, so that the list stays at the top.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    horizontalLayout->addLayout(verticalLayout);
    // Takes up spare width beside the list, so that the left column can grow without moving the
    // list from the edge. The 168 is a preferred width, not a fixed one.
    horizontalSpacer = new QSpacerItem(168, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    verticalLayout_4->addLayout(horizontalLayout);

    logTextBrowser = new QTextBrowser(view);
    logTextBrowser->setObjectName(QString::fromUtf8("logTextBrowser"));
    QSizePolicy sizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sizePolicy.setHorizontalStretch(0);
    sizePolicy.setVerticalStretch(0);
    // setSizePolicy() replaces the whole policy, so the browser's own height-for-width flag is
    // carried over first.
    sizePolicy.setHeightForWidth(logTextBrowser->sizePolicy().hasHeightForWidth());
    logTextBrowser->setSizePolicy(sizePolicy);
    logTextBrowser->setFrameShape(QFrame::NoFrame);
    // With both bars off, text longer than the pane never brings up a scroll bar over the scan.
    logTextBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logTextBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalLayout_4->addWidget(logTextBrowser);
    horizontalLayout_2->addLayout(verticalLayout_4);

    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(-1, 20, 20, -1);
    label = new QLabel(view);
    label->setObjectName(QString::fromUtf8("label"));
    label->setMaximumSize(QSize(175, 50));
    // The path is in Qt's resource system, so the resources must be registered by now. Otherwise
    // the pixmap is null and the label stays blank.
    label->setPixmap(QPixmap(QString::fromUtf8(":/images/logo.jpg")));
    // Stretches the logo to the label's size, at most 175 by 50, without keeping its proportions.
    // Unscaled, a larger picture would be cut off.
    label->setScaledContents(true);
    verticalLayout_2->addWidget(label);
    // A fixed gap of 30 pixels, unlike the expanding spacer that ends this column.
    verticalSpacer_3 = new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_2->addItem(verticalSpacer_3);

    groupBox = new QGroupBox(view);
    groupBox->setObjectName(QString::fromUtf8("groupBox"));
    verticalLayout_3 = new QVBoxLayout(groupBox);
    verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
    lockGridCheckBox = new QCheckBox(groupBox);
    lockGridCheckBox->setObjectName(QString::fromUtf8("lockGridCheckBox"));
    // Set before any slot is connected by name below, so such a slot gets no signal for this
    // initial state. Code that depends on the box has to start out from the same value or read it.
    lockGridCheckBox->setChecked(true);
    verticalLayout_3->addWidget(lockGridCheckBox);
    showAxisCheckBox = new QCheckBox(groupBox);
    showAxisCheckBox->setObjectName(QString::fromUtf8("showAxisCheckBox"));
    showAxisCheckBox->setChecked(true);
    verticalLayout_3->addWidget(showAxisCheckBox);
    // This box and the next start unchecked, which is the default of a QCheckBox.
    trackMouseCheckBox = new QCheckBox(groupBox);
    trackMouseCheckBox->setObjectName(QString::fromUtf8("trackMouseCheckBox"));
    verticalLayout_3->addWidget(trackMouseCheckBox);
    renderIntensityCheckBox = new QCheckBox(groupBox);
    renderIntensityCheckBox->setObjectName(QString::fromUtf8("renderIntensityCheckBox"));
    verticalLayout_3->addWidget(renderIntensityCheckBox);
    resetViewButton = new QPushButton(groupBox);
    resetViewButton->setObjectName(QString::fromUtf8("resetViewButton"));
    verticalLayout_3->addWidget(resetViewButton);
    verticalLayout_2->addWidget(groupBox);

    groupBox_2 = new QGroupBox(view);
    groupBox_2->setObjectName(QString::fromUtf8("groupBox_2"));
    formLayout_2 = new QFormLayout(groupBox_2);
    formLayout_2->setObjectName(QString::fromUtf8("formLayout_2"));
    label_3 = new QLabel(groupBox_2);
    label_3->setObjectName(QString::fromUtf8("label_3"));
    // Each form row pairs a fixed caption in the label role with a value label in the field role.
    // The row numbers decide the order on screen.
    formLayout_2->setWidget(0, QFormLayout::LabelRole, label_3);
    cursorPositionLabel = new QLabel(groupBox_2);
    cursorPositionLabel->setObjectName(QString::fromUtf8("cursorPositionLabel"));
    // Reserves 120 pixels so that the column does not change width as the reading changes: texts
    // 70 and 110 pixels wide both fit. The height is left free.
    cursorPositionLabel->setMinimumSize(QSize(120, 0));
    formLayout_2->setWidget(0, QFormLayout::FieldRole, cursorPositionLabel);
    label_2 = new QLabel(groupBox_2);
    label_2->setObjectName(QString::fromUtf8("label_2"));
    formLayout_2->setWidget(1, QFormLayout::LabelRole, label_2);
    cursorDistanceLabel = new QLabel(groupBox_2);
    cursorDistanceLabel->setObjectName(QString::fromUtf8("cursorDistanceLabel"));
    cursorDistanceLabel->setMinimumSize(QSize(120, 0));
    formLayout_2->setWidget(1, QFormLayout::FieldRole, cursorDistanceLabel);
    verticalLayout_2->addWidget(groupBox_2);

    groupBox_4 = new QGroupBox(view);
    groupBox_4->setObjectName(QString::fromUtf8("groupBox_4"));
    formLayout = new QFormLayout(groupBox_4);
    formLayout->setObjectName(QString::fromUtf8("formLayout"));
    label_6 = new QLabel(groupBox_4);
    label_6->setObjectName(QString::fromUtf8("label_6"));
    formLayout->setWidget(0, QFormLayout::LabelRole, label_6);
    // The value labels of this group have no minimum width. The group shares its column with the
    // one above, whose reserved width also widens this one.
    trackedPointPositionLabel = new QLabel(groupBox_4);
    trackedPointPositionLabel->setObjectName(QString::fromUtf8("trackedPointPositionLabel"));
    formLayout->setWidget(0, QFormLayout::FieldRole, trackedPointPositionLabel);
    label_8 = new QLabel(groupBox_4);
    label_8->setObjectName(QString::fromUtf8("label_8"));
    formLayout->setWidget(1, QFormLayout::LabelRole, label_8);
    trackedPointDistanceLabel = new QLabel(groupBox_4);
    trackedPointDistanceLabel->setObjectName(QString::fromUtf8("trackedPointDistanceLabel"));
    formLayout->setWidget(1, QFormLayout::FieldRole, trackedPointDistanceLabel);
    label_7 = new QLabel(groupBox_4);
    label_7->setObjectName(QString::fromUtf8("label_7"));
    formLayout->setWidget(2, QFormLayout::LabelRole, label_7);
    trackedPointIntensityLabel = new QLabel(groupBox_4);
    trackedPointIntensityLabel->setObjectName(QString::fromUtf8("trackedPointIntensityLabel"));
    formLayout->setWidget(2, QFormLayout::FieldRole, trackedPointIntensityLabel);
    verticalLayout_2->addWidget(groupBox_4);

    // Collects the spare height under the groups, which keeps them together at the top.
    verticalSpacer_2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer_2);
    // Added after the left column, so it comes out at the right in a left-to-right layout.
    horizontalLayout_2->addLayout(verticalLayout_2);

    // Must follow the creation of every widget, since it dereferences their pointers without a
    // check.
    retranslateUi(view);

    // Connects slots of the view named on_<object name>_<signal> to the matching children. It
    // needs the object names set above, and renaming a widget silently drops such a connection.
    QMetaObject::connectSlotsByName(view);
}

// Can run again after a change of language, but only after setupUi(). A text without a translation
// comes out as the English source string.
void LaserScanView::retranslateUi(QGraphicsView *view) {
    view->setWindowTitle(QCoreApplication::translate("LaserScanView", "Form", nullptr));
    // A QLabel shows either a text or a pixmap, so a real text here would replace the logo.
    label->setText(QString());
    groupBox->setTitle(QCoreApplication::translate("LaserScanView", "View", nullptr));
    lockGridCheckBox->setText(QCoreApplication::translate("LaserScanView", "Lock grid", nullptr));
    showAxisCheckBox->setText(QCoreApplication::translate("LaserScanView", "Show axes", nullptr));
    trackMouseCheckBox->setText(
        QCoreApplication::translate("LaserScanView", "Track mouse", nullptr));
    renderIntensityCheckBox->setText(
        QCoreApplication::translate("LaserScanView", "Render intensity", nullptr));
    resetViewButton->setText(QCoreApplication::translate("LaserScanView", "Reset", nullptr));
    groupBox_2->setTitle(QCoreApplication::translate("LaserScanView", "Cursor", nullptr));
    label_3->setText(QCoreApplication::translate("LaserScanView", "Position:", nullptr));
    // The dashes stand in until a reading arrives. A later call of this method puts them back over
    // a live reading, here and in the other value labels.
    cursorPositionLabel->setText(QCoreApplication::translate("LaserScanView", "--", nullptr));
    label_2->setText(QCoreApplication::translate("LaserScanView", "Distance:", nullptr));
    cursorDistanceLabel->setText(QCoreApplication::translate("LaserScanView", "--", nullptr));
    groupBox_4->setTitle(QCoreApplication::translate("LaserScanView", "Tracked Point", nullptr));
    label_6->setText(QCoreApplication::translate("LaserScanView", "Position:", nullptr));
    trackedPointPositionLabel->setText(QCoreApplication::translate("LaserScanView", "--", nullptr));
    label_8->setText(QCoreApplication::translate("LaserScanView", "Distance:", nullptr));
    trackedPointDistanceLabel->setText(QCoreApplication::translate("LaserScanView", "--", nullptr));
    label_7->setText(QCoreApplication::translate("LaserScanView", "Intensity:", nullptr));
    trackedPointIntensityLabel->setText(
        QCoreApplication::translate("LaserScanView", "--", nullptr));
}

}  // namespace Ui
