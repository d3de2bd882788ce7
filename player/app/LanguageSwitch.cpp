#include "player/app/LanguageSwitch.h"

#include "platform/log/Log.h"
#include "platform/system/Registry.h"
#include "player/app/RecentList.h"

namespace {

const QString kLanguageValue = QStringLiteral("Language");

}  // namespace

LanguageSwitch::LanguageSwitch(sys::Registry& registry) : registry_(registry) {}

void LanguageSwitch::scan()
{
    languages_ = scanLanguageFolder(folder_);
    current_ = 0;
    qCDebug(lcPlayer) << "languages:" << languages_.size();
}

int LanguageSwitch::stored() const
{
    const auto stored = registry_.read(RecentList::registryKey(), kLanguageValue);
    if (!stored)
        return 0;
    // The value as the fixed 256-byte field would hold it: longer or with a NUL, no match.
    if (stored->toUtf8().size() > 255 || stored->contains(QChar(0)))
        return 0;
    for (size_t i = 0; i < languages_.size(); ++i)
        if (languages_[i].file == *stored)
            return static_cast<int>(i);
    return 0;
}

bool LanguageSwitch::use(int index)
{
    setResourceModule(nullptr);
    if (index < 0 || index >= static_cast<int>(languages_.size()))
        return false;
    // Entry 0 is the program's own table: no library is looked for under its name.
    const ResourceModule* module = languages_[static_cast<size_t>(index)].module;
    current_ = module ? index : 0;
    setResourceModule(module);
    const LanguageEntry& entry = languages_[static_cast<size_t>(current_)];
    qtTexts_.load(qtLanguageOf(entry));
    qCDebug(lcPlayer) << "language" << current_ << "in use";
    registry_.write(RecentList::registryKey(), kLanguageValue, entry.file);
    return true;
}
