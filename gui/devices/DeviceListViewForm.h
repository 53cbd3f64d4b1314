/*
 * Builds the bare layout that the device list fills with rows at run time.
 */
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>

// Form record of the device list: one vertical layout that holds the items.
class DeviceListViewForm {
public:
    QVBoxLayout *verticalLayout;

    void setupUi(QWidget *list) {
        if (list->objectName().isEmpty()) {
            list->setObjectName(QStringLiteral("DeviceListView"));
        }
        list->resize(400, 300);
        // Passing the widget installs the layout on it and makes it the owner, so this record
        // never deletes it.
        verticalLayout = new QVBoxLayout(list);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // Without margins the rows reach the edges of the list.
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        retranslateUi(list);
        QMetaObject::connectSlotsByName(list);
    }

    void retranslateUi(QWidget *list) {
        list->setWindowTitle(QCoreApplication::translate("DeviceListView", "Form", nullptr));
    }
};
