// Phase 2 of the export command: the AVI file, then the converter batch that the completion
// watch follows.
#include "Form5.h"

Form5::StepResult Form5::CompressAndConvert() {
    const StepResult written = WriteAvi();
    if (written.outcome != StepResult::Done)
        return written;
    return WriteAndRunBatch();
}
