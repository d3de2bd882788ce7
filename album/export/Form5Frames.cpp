// Step 7 of the export command: the pictures of the 16:9 and the background-template modes.
// Until they are built here, both report their step as failed and the export ends.
#include "Form5.h"

#include "platform/log/Log.h"

Form5::StepResult Form5::MakeWidePictures() {
    qCDebug(lcExport) << "16:9 pictures are not built yet";
    return StepResult::failed(QStringLiteral("16:9宽频图片"));
}

Form5::StepResult Form5::MakeTemplatePictures() {
    qCDebug(lcExport) << "template pictures are not built yet";
    return StepResult::failed(QStringLiteral("背景模板图片"));
}
