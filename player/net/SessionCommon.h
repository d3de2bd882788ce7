#pragma once
// What the stream session's files share: the scoped hold of its SDL mutex, the end of a linked
// list, and the one way a failure code leaves a debug line. Internal to player/net.
#include "platform/log/Log.h"

#include <SDL_mutex.h>

namespace streamsession {

// Holds an SDL mutex for one scope.
class MutexLock {
public:
    explicit MutexLock(SDL_mutex* m) : m_(m) { SDL_mutexP(m_); }
    ~MutexLock() { SDL_mutexV(m_); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    SDL_mutex* m_;
};

// Puts item at the end of a list linked through next and kept as first and last.
template <class T>
void appendLinked(T*& first, T*& last, T* item)
{
    if (last)
        last->next = item;
    else
        first = item;
    last = item;
}

// A failure handed back to the owner as a code still leaves a line for diagnosis.
inline int failed(const char* what, int code)
{
    qCDebug(lcNet) << "stream session:" << what << "failed with" << code;
    return code;
}

} // namespace streamsession
