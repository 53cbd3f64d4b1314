/*
 * Builds the widgets of one list row: a device button at least 230 pixels wide, then three icon
 * buttons, side by side without margins. setupUi() has to run before the button pointers are read,
 * as they have no initial value. The widgets are children of the item, which deletes them; the
 * form only points at them.
 */
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

// Form record of a device list row: the wide device button and three icon buttons.
class DeviceListViewItemForm {
public:
    QHBoxLayout *horizontalLayout;
    QPushButton *deviceItemButton;
    QPushButton *settingsButton;
    QPushButton *internalSettingsButton;
    QPushButton *updateFirmwareButton;

    void setupUi(QWidget *item) {
        if (item->objectName().isEmpty()) {
            item->setObjectName(QStringLiteral("DeviceListViewItem"));
        }
        item->resize(302, 30);
        // Created before the buttons, because makeIconButton() appends to this layout; the order
        // of the calls is the order in the row.
        horizontalLayout = new QHBoxLayout(item);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);

        deviceItemButton = new QPushButton(item);
        deviceItemButton->setObjectName(QStringLiteral("deviceItemButton"));
        deviceItemButton->setMinimumSize(QSize(230, 30));
        horizontalLayout->addWidget(deviceItemButton);

        settingsButton = makeIconButton(item, QStringLiteral("settingsButton"));
        internalSettingsButton = makeIconButton(item, QStringLiteral("internalSettingsButton"));
        updateFirmwareButton = makeIconButton(item, QStringLiteral("updateFirmwareButton"));

        retranslateUi(item);
        // Finds children by object name, so it has to follow the naming above.
        QMetaObject::connectSlotsByName(item);
    }

    void retranslateUi(QWidget *item) {
        item->setWindowTitle(QCoreApplication::translate("DeviceListViewItem", "Form", nullptr));
        deviceItemButton->setText(
            QCoreApplication::translate("DeviceListViewItem", "PushButton", nullptr));
        settingsButton->setText(QString());
        internalSettingsButton->setText(QString());
        updateFirmwareButton->setText(QString());
    }

private:
    QPushButton *makeIconButton(QWidget *item, const QString &name) {
        auto *button = new QPushButton(item);
        button->setObjectName(name);
        // Disabled until the row's own code enables it.
        button->setEnabled(false);
        button->setMaximumSize(QSize(30, 30));
        horizontalLayout->addWidget(button);
        return button;
    }
};
