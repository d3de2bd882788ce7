// The scope of one public engine call, shared by the files that hold the engine's calls: it
// counts the renderer re-creations a call may make.
#pragma once

#include "player/engine/CPlayerEngine.h"

// Re-creating a renderer runs initRenderer, which redraws through renderFrame, which may
// re-create again: each outermost call gets one re-creation, nested calls share it.
class CPlayerEngine::CallScope {
public:
    explicit CallScope(CPlayerEngine& e) : e_(e)
    {
        if (e_.callDepth_++ == 0)
            e_.recreations_ = 1;
    }
    ~CallScope() { --e_.callDepth_; }

private:
    CPlayerEngine& e_;
};
