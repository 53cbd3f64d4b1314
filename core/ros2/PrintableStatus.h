#pragma once

#include "core/PrintableText.h"
#include "core/ros2/Ros2Messages.h"

// A /diagnostics entry with every text printable (see printableText): its name, message,
// hardware id and values carry what scanners report, and rqt, `ros2 topic echo` and logs print
// them as they are.
inline ros2msg::DiagnosticStatus printableStatus(ros2msg::DiagnosticStatus status) {
    status.name = printableText(status.name);
    status.message = printableText(status.message);
    status.hardwareId = printableText(status.hardwareId);
    for (ros2msg::KeyValue &value : status.values) {
        value.value = printableText(value.value);
    }
    return status;
}
