// The title designer window that 片头制作 opens. Until that window is built here, the button
// only leaves a debug line.
#include "Form5.h"

#include "platform/log/Log.h"

void Form5::ShowTitleDesigner() {
    qCDebug(lcExport) << "the title designer window is not built yet";
}
