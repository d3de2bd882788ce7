#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Everything a decoder sets on its libavcodec context before opening it. Two contexts opened
// with equal settings start out alike.
struct DecoderSettings {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<uint8_t> extradata;       // the stream's configuration, none when empty
    int width = 0, height = 0;            // video: the announced size, 0 when unknown
    int64_t maxPixels = 0;                // video: libavcodec's picture limit, 0 for its own
    bool exportEncodingParameters = false;  // video: each picture's quantisers as side data
    int sampleRate = 0, channels = 0;     // audio: set when the codec cannot tell them itself

    bool operator==(const DecoderSettings&) const = default;
};

// Where the decoders (videxa, sonexa) get their opened contexts and where they give them back.
// Every context decodes bit-exact in its caller's thread (no threads of libavcodec's own). The
// default supply opens every context anew and frees what is given back; a fuzz harness installs
// one that keeps contexts for reuse, because opening one costs more than many an input (fresh
// pages for its tables under AddressSanitizer).
// A context handed out belongs to the decoder that took it until it gives it back. Threads: the
// default supply holds nothing and serves any thread at once; an installed one says in its own
// header which threads may use it.
class DecoderContextSupply {
public:
    virtual ~DecoderContextSupply() = default;
    // An opened context for the settings; null when libavcodec refuses them.
    virtual AVCodecContext* open(const DecoderSettings& settings);
    // Takes the context back (null is fine); *ctx becomes null.
    virtual void close(AVCodecContext** ctx);

    // What every decoder uses. A supply is installed before any decoder opens and stays until
    // the last one closed (in practice: once, at a harness's start; the default for good). Not
    // guarded: the installing thread must be the only one touching decoders at that moment.
    static DecoderContextSupply& current();
    static void install(DecoderContextSupply* supply);   // null: the default again
};
