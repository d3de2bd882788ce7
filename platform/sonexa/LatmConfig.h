#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Turns a LATM StreamMuxConfig (audioMuxVersion 0, one program, one layer) into the
// AudioSpecificConfig it carries. Empty when the configuration is not of that form.
std::vector<uint8_t> audioSpecificConfigFromStreamMuxConfig(const uint8_t* data, size_t size);
