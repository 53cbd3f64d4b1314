#include "gui/devices/DeviceListView.h"

#include <QMetaType>

DeviceListView::DeviceListView(QWidget *parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DeviceListView"));
    // Both types cross threads in queued signals; the names match the string signatures.
    qRegisterMetaType<std::shared_ptr<LaserScan>>("std::shared_ptr<LaserScan>");
    qRegisterMetaType<QtMsgType>("QtMsgType");
}

DeviceListView::~DeviceListView() = default;
