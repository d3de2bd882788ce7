// Phase 2 of the export command: the AVI file and the converter batch. Until the writer is
// built here, phase 2 reports the step as failed, so no export ever looks finished.
#include "Form5.h"

#include "platform/log/Log.h"

Form5::StepResult Form5::CompressAndConvert() {
    qCDebug(lcExport) << "video compression is not built yet";
    return StepResult::failed(QStringLiteral("视频压缩"));
}
