#pragma once

#include "gui/devices/DeviceListDiscovery.h"

// Discovery that finds nothing and sends nothing: no LAN broadcast, no USB enumeration, no
// DNS-SD. The device list's monitor still runs, idling between passes.
DeviceListDiscovery quietDiscovery();
