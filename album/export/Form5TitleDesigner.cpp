// The title designer window that 片头制作 opens.
#include "Form5.h"

#include "album/Form1.h"

void Form5::ShowTitleDesigner() {
    // A designer the user has closed counts as unloaded: the next one starts from its design.
    if (!titleDesigner_ || !titleDesigner_->Loaded() || !titleDesigner_->window()->isVisible())
        titleDesigner_ = std::make_unique<片头设计>(main_, *this);
    titleDesigner_->Show();
}
