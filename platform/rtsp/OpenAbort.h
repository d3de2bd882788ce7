#pragma once

#include <atomic>

// Lets another thread give up a blocking open that runs on this thread. The thread that opens
// names a flag for itself with a Scope; the RTSP client's waits (connecting, sending, replies)
// and the network source's pre-buffering look at it and end early once it reads true, as a
// time-out would. Outside a Scope nothing is ever given up.
//
// Threads: the flag belongs to whoever made it and must outlive the Scope; any thread may set
// it. Scopes nest (the inner one counts while it lives).
namespace netabort {

class Scope {
public:
    explicit Scope(const std::atomic<bool>* flag);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// True when the calling thread's open has been given up.
bool requested();

// The longest single wait (ms) of a wait loop that looks at the flag.
constexpr int kSliceMs = 20;

} // namespace netabort
