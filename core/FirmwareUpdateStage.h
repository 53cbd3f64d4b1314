#pragma once

// The steps of a firmware update, in the order they are taken.
enum class FirmwareUpdateStage {
    Connecting,  // to the bootloader, attempt after attempt while the scanner boots
    Beginning,   // "firmware/beginUpdate"
    Writing,     // the image, piece by piece
    Ending,      // "firmware/endUpdate"
    Verifying,   // the bootloader compares the image's MD5 digest
    Committing,  // the image becomes the firmware
    Rebooting,   // into the new firmware
};

const char *stageName(FirmwareUpdateStage stage);
