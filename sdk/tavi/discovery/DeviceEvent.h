#pragma once

namespace tavi_sdk {

// What happened to a newer-family scanner on the network.
enum DeviceEvent { Attached = 0, Detached = 1 };

}  // namespace tavi_sdk
