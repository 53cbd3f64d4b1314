#pragma once

#include <memory>

#include <QMetaType>

#include "core/GenericDeviceInfo.h"

// The device record as it crosses threads in queued signals, registered under the name
// "std::shared_ptr<GenericDeviceInfo>" by the device list. Every header whose signals carry it
// includes this one first: Qt 6 fixes a type's meta-type at its first use.
Q_DECLARE_METATYPE(std::shared_ptr<GenericDeviceInfo>)
