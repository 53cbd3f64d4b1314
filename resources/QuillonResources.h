#pragma once

#include <QtGlobal>

// The images are compiled into the quillon_gui static library; a static library's resources
// must be registered by the program that links it before ":/images/..." can be opened.
// Registering twice is harmless.
inline void initQuillonResources() {
    Q_INIT_RESOURCE(quillon_images);
}
