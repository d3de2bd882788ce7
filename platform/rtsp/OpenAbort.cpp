/*
 * Keeps, per thread, the innermost Scope's flag; each Scope restores the outer flag when it ends.
 */
#include "platform/rtsp/OpenAbort.h"

namespace netabort {
namespace {
thread_local const std::atomic<bool>* current = nullptr;
}

Scope::Scope(const std::atomic<bool>* flag) : previous_(current) { current = flag; }

Scope::~Scope() { current = previous_; }

bool requested() { return current && current->load(std::memory_order_acquire); }

} // namespace netabort
