#pragma once

#include "player/engine/CPlayerEngine.h"
#include "player/render/CVideoRenderer.h"

namespace enginetest {

// The engine's outside world as the program hands it over: the real renderers; every other
// service left empty takes the real one.
inline CPlayerEngine::Services programServices()
{
    CPlayerEngine::Services services;
    services.renderers = &CVideoRenderer::createInstance;
    return services;
}

} // namespace enginetest
