#pragma once

#include <memory>

#include <QMetaType>

#include "core/GenericDeviceInfo.h"

// Registered under this exact name by the device list, for queued string-based connections.
// Every header whose signals or slots carry it includes this, so that Qt 6's moc, which
// instantiates the meta-type of each argument, sees the declaration first.
Q_DECLARE_METATYPE(std::shared_ptr<GenericDeviceInfo>)
