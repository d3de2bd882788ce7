/*
 * Keeps the recent list and the URL history in memory and copies the recent list to and from the
 * registry as numbered MRUName/MRUUrl value pairs. add moves a name to the front without
 * duplicates and trims to kMax. load reads pairs from index 0 and stops at the first missing or
 * bad one. save writes each entry and carries on after a failed write.
 */
#include "player/app/RecentList.h"

#include "platform/log/Log.h"
#include "platform/system/Registry.h"

#include <algorithm>

const QString& RecentList::registryKey()
{
    static const QString key = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Orvantek\\vistrel Player");
    return key;
}

bool RecentList::fits(const QString& name)
{
    // The limit is counted in UTF-8 bytes, not characters, and an embedded NUL never fits.
    return name.toUtf8().size() <= kMaxNameBytes && !name.contains(QChar(0));
}

bool RecentList::add(bool isUrl, const QString& name)
{
    if (!fits(name)) {
        qCDebug(lcPlayer) << "recent list: name too long to keep, left out:" << name.left(40);
        return false;
    }
    // Dropping an equal name first keeps each name once, so adding a known name moves it to the
    // front.
    std::erase_if(entries_, [&](const Entry& e) { return e.name == name; });
    insert(0, isUrl, name);
    return true;
}

void RecentList::insert(int i, bool isUrl, const QString& name)
{
    // An index past the end appends and a negative one goes to the front.
    i = std::clamp(i, 0, count());
    entries_.insert(entries_.begin() + i, Entry{isUrl, name});
    // Trimming drops the last, oldest entry.
    if (count() > kMax)
        entries_.resize(kMax);
}

void RecentList::remove(int i)
{
    if (i >= 0 && i < count())
        entries_.erase(entries_.begin() + i);
}

void RecentList::load(const sys::Registry& registry)
{
    std::vector<Entry> loaded;
    for (int i = 0; i < kMax; ++i) {
        const QString digit = QString::number(i);
        const auto name = registry.read(registryKey(), QStringLiteral("MRUName") + digit);
        const auto url = registry.read(registryKey(), QStringLiteral("MRUUrl") + digit);
        if (!name || !url || !fits(*name))
            break;
        bool numeric = false;
        const long long flag = url->trimmed().toLongLong(&numeric);
        // The flag must be a whole number from 0 to 0xffffffff; any nonzero value marks a URL.
        if (!numeric || flag < 0 || flag > 0xffffffffLL)
            break;
        loaded.push_back(Entry{flag != 0, *name});
    }
    // The list is replaced outright, so a read that stops at index 0 leaves it empty.
    entries_ = std::move(loaded);
}

bool RecentList::save(sys::Registry& registry) const
{
    bool ok = true;
    for (int i = 0; i < count() && i < kMax; ++i) {
        const QString digit = QString::number(i);
        // The call comes before `&& ok` so that every write is still attempted after one fails.
        ok = registry.write(registryKey(), QStringLiteral("MRUName") + digit, at(i).name) && ok;
        ok = registry.write(registryKey(), QStringLiteral("MRUUrl") + digit, at(i).isUrl ? QStringLiteral("1")
                                                                                           : QStringLiteral("0")) && ok;
    }
    if (!ok)
        qCWarning(lcPlayer) << "recent list: could not write every entry to the settings";
    return ok;
}

void UrlHistory::add(const QString& url)
{
    // Unlike RecentList, the newest URL goes last: a known URL moves to the end, and when the
    // history is full the front, oldest one is dropped.
    auto it = std::find(urls_.begin(), urls_.end(), url);
    if (it != urls_.end())
        urls_.erase(it);
    else if (static_cast<int>(urls_.size()) >= kMax)
        urls_.erase(urls_.begin());
    urls_.push_back(url);
}
