#pragma once

#include <QString>

#include <vector>

namespace sys { class Registry; }

// The recent list: up to ten names, newest first, each a stream URL or a file. Kept in the
// player's registry key as "MRUName<i>" and "MRUUrl<i>" (the flag in decimal). GUI thread only.
class RecentList {
public:
    static constexpr int kMax = 10;
    static constexpr int kMaxNameBytes = 255;   // the field the names are stored in
    struct Entry {
        bool isUrl = false;
        QString name;
        bool operator==(const Entry&) const = default;
    };

    static const QString& registryKey();

    int count() const { return static_cast<int>(entries_.size()); }
    const Entry& at(int i) const { return entries_[static_cast<size_t>(i)]; }
    const std::vector<Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

    // A name too long for its field is refused whole rather than stored cut.
    static bool fits(const QString& name);

    // Moves the name to the top: every other entry of the same name goes. False (and no
    // change) when the name does not fit.
    bool add(bool isUrl, const QString& name);
    void insert(int i, bool isUrl, const QString& name);   // the last entry falls off a full list
    void remove(int i);                                    // nothing past the end

    // Replaces the list with the registry's entries up to the first unreadable one; a key
    // that cannot be read leaves the list unchanged.
    void load(const sys::Registry& registry);
    // Writes every entry; entries past the count stay as they are. False when a write failed.
    bool save(sys::Registry& registry) const;

private:
    std::vector<Entry> entries_;
};

// The Open URL dialog's history for this run: up to ten, oldest first, newest last.
class UrlHistory {
public:
    static constexpr int kMax = 10;
    void add(const QString& url);   // an existing URL moves to the end
    const std::vector<QString>& urls() const { return urls_; }

private:
    std::vector<QString> urls_;
};
