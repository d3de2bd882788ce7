#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Turns a LATM StreamMuxConfig (audioMuxVersion 0, one program, one layer) into the
// AudioSpecificConfig it carries. Empty when the configuration is not of that form.
std::vector<uint8_t> audioSpecificConfigFromStreamMuxConfig(const uint8_t* data, size_t size);

// The output sample rate an AudioSpecificConfig announces (the extension rate for SBR); 0 when
// it cannot be read.
int sampleRateOfAudioSpecificConfig(const uint8_t* data, size_t size);
