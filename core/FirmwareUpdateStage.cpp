/*
 * Gives each update stage a short word; the switch has no default, so a compiler that checks enum
 * switches can point out a stage without one.
 */
#include "core/FirmwareUpdateStage.h"

const char *stageName(FirmwareUpdateStage stage) {
    switch (stage) {
        case FirmwareUpdateStage::Connecting:
            return "connect";
        case FirmwareUpdateStage::Beginning:
            return "begin";
        case FirmwareUpdateStage::Writing:
            return "write";
        case FirmwareUpdateStage::Ending:
            return "end";
        case FirmwareUpdateStage::Verifying:
            return "verify";
        case FirmwareUpdateStage::Committing:
            return "commit";
        case FirmwareUpdateStage::Rebooting:
            return "reboot";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}
