/*
 * Builds and holds the child widgets of one device list row: a line of buttons with a narrow
 * colour strip in front, and two wrapped text lines below it. The pointers have no initial values,
 * so setupUi() must run before any of them is read; DeviceListViewItem calls it first in its
 * constructor and then sets the name, icons and tool tips. The widgets belong to the row through
 * Qt's parent links, so deleting this record frees none of them.
 */
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>

// Form record of a device list row: the wide device button and three icon buttons, and under
// them a line, hidden until a failure, that says what failed.
class DeviceListViewItemForm {
public:
    QVBoxLayout *rowLayout;
    QHBoxLayout *horizontalLayout;
    QPushButton *deviceItemButton;
    QPushButton *settingsButton;
    QPushButton *internalSettingsButton;
    QPushButton *updateFirmwareButton;
    QLabel *failureLabel;
    // Shown while the scanner is drawn beside others: its colour, and what is wrong with it.
    QLabel *viewColourLabel;
    QLabel *viewTroubleLabel;

    void setupUi(QWidget *item) {
        if (item->objectName().isEmpty()) {
            item->setObjectName(QStringLiteral("DeviceListViewItem"));
        }
        item->resize(302, 30);
        rowLayout = new QVBoxLayout(item);
        rowLayout->setObjectName(QStringLiteral("rowLayout"));
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        // Made without a parent because the row already has rowLayout as its layout; addLayout()
        // below hands this one over to it.
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addLayout(horizontalLayout);

        viewColourLabel = new QLabel(item);
        viewColourLabel->setObjectName(QStringLiteral("viewColourLabel"));
        viewColourLabel->setFixedWidth(8);
        viewColourLabel->hide();
        horizontalLayout->addWidget(viewColourLabel);

        deviceItemButton = new QPushButton(item);
        deviceItemButton->setObjectName(QStringLiteral("deviceItemButton"));
        // A lower bound that keepWidthWhenBold() only ever raises: a name needing 240 pixels plus
        // 12 for bold gets 252, while one needing 190 in all stays at 230.
        deviceItemButton->setMinimumSize(QSize(230, 30));
        horizontalLayout->addWidget(deviceItemButton);

        settingsButton = makeIconButton(item, QStringLiteral("settingsButton"));
        internalSettingsButton = makeIconButton(item, QStringLiteral("internalSettingsButton"));
        updateFirmwareButton = makeIconButton(item, QStringLiteral("updateFirmwareButton"));

        // Wrapped to the row's width and never widening it: the buttons stay where they are.
        failureLabel = new QLabel(item);
        failureLabel->setObjectName(QStringLiteral("failureLabel"));
        failureLabel->setWordWrap(true);
        failureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        failureLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
        failureLabel->hide();
        rowLayout->addWidget(failureLabel);

        viewTroubleLabel = new QLabel(item);
        viewTroubleLabel->setObjectName(QStringLiteral("viewTroubleLabel"));
        viewTroubleLabel->setWordWrap(true);
        viewTroubleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        viewTroubleLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
        viewTroubleLabel->hide();
        rowLayout->addWidget(viewTroubleLabel);

        retranslateUi(item);
        QMetaObject::connectSlotsByName(item);
    }

    void retranslateUi(QWidget *item) {
        item->setWindowTitle(QCoreApplication::translate("DeviceListViewItem", "Form", nullptr));
        // A placeholder that the row's constructor replaces with the scanner's name; running
        // retranslateUi() again later would put the placeholder back.
        deviceItemButton->setText(
            QCoreApplication::translate("DeviceListViewItem", "PushButton", nullptr));
        settingsButton->setText(QString());
        internalSettingsButton->setText(QString());
        updateFirmwareButton->setText(QString());
    }

private:
    // Appends to horizontalLayout, which must exist by then, so the order of the calls is the
    // order of the buttons from left to right. Buttons start disabled because a new row is not
    // streaming; setStreamingLook() switches them, and updateToolTips() picks its wording by that
    // state.
    QPushButton *makeIconButton(QWidget *item, const QString &name) {
        auto *button = new QPushButton(item);
        button->setObjectName(name);
        button->setEnabled(false);
        button->setMaximumSize(QSize(30, 30));
        horizontalLayout->addWidget(button);
        return button;
    }
};
