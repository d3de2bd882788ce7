/*
 * Decodes audio tracks read by the MP4 reader through the decoder and its input and output pins,
 * and checks the PCM against a command-line decode, a second decode and a decode after restart.
 * decodeTrack drives the whole path: it reads the track's type and configuration, sets the decoder
 * up, feeds every sample with its time, signals end of input and drains the output pin after each
 * decode call. The LATM test builds a StreamMuxConfig bit by bit with Bits and checks the
 * configuration taken from it. The remaining tests cover refused set-ups and damaged input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/boxexa/CMp4File.h"
#include "platform/sonexa/CSonexaIf.h"
#include "platform/sonexa/LatmConfig.h"
#include "tests/fixtures/media/MediaFixtures.h"

namespace {

// Collects what one decodeTrack call produced: the PCM bytes of all output blocks in order, one
// timestamp per block, and the rate and channel count the decoder reported. When open failed,
// opened is false and the other fields keep their initial values.
struct Decoded {
    std::vector<uint8_t> pcm;
    std::vector<uint64_t> stamps;
    int rate = 0, channels = 0;
    bool opened = false;
};

// Asks for the configuration length first; a length of zero gives an empty vector without calling
// getConfig.
std::vector<uint8_t> trackConfig(CMp4Track* track) {
    uint32_t length = 0, got = 0;
    track->getConfigLength(1, &length);
    std::vector<uint8_t> config(length);
    if (length)
        track->getConfig(1, length, &got, config.data());
    return config;
}

// Wraps bytes in a newly allocated buffer element of exactly their size; for empty input the
// element is allocated with size zero and nothing is copied.
CBufferElem* elementOf(const std::vector<uint8_t>& bytes) {
    CBufferElem* e = nullptr;
    CIOStrmPin::allocateBufferElem(&e, static_cast<int>(bytes.size()));
    if (!bytes.empty())
        std::copy(bytes.begin(), bytes.end(), e->data());
    return e;
}

// Decodes a whole audio track as the MP4 source sets the decoder up; streamType -1 picks the
// type from the track, configOverride replaces the track's configuration. With passes above 1
// the decoder is restarted after each pass and the track decoded again from its first sample.
Decoded decodeTrack(const std::string& file, uint32_t trackNumber, int streamType = -1,
                    const std::vector<uint8_t>* configOverride = nullptr, uint32_t amrRate = 0, int passes = 1) {
    Decoded d;
    CMp4File* mp4 = nullptr;
    CMp4File::createInstance(&mp4);
    EXPECT_EQ(mp4->open(fixtures::media(file).c_str(), 0, 0), 0);
    CMp4Track* track = nullptr;
    EXPECT_EQ(mp4->getTrack(trackNumber, &track), 0);
    uint32_t type = 0;
    track->getObjectType(&type);
    // Object type 2 selects one decoder variant and the configuration set-up below; every other
    // type selects the other variant and the AMR parameters.
    CSonexaIf* dec = CSonexaIf::createInstance(type == 2 ? 4 : 6);
    CInStrmPin* in = CInStrmPin::createInstance(1024);
    COutStrmPin* out = COutStrmPin::createInstance(1024);
    dec->connectInput(in, 0);
    dec->connectOutput(out, 0);
    if (type == 2) {
        // An override, even an empty one, replaces the track's configuration; RefusedSetUps relies
        // on an empty one making open fail.
        dec->setConfig(elementOf(configOverride ? *configOverride : trackConfig(track)));
        if (streamType >= 0)
            dec->setStreamType(streamType);
    } else {
        uint16_t a = 0;
        uint32_t b = 0;
        track->getAmrParamA(&a);
        track->getAmrParamB(&b);
        dec->setAmrParamA(a);
        // A nonzero amrRate replaces the track's own value, which lets RefusedSetUps give a
        // mismatched rate.
        dec->setAmrParamB(amrRate ? amrRate : b);
        dec->setStreamType(type == 5 ? 24 : 23);
    }
    // open returns nonzero on success; when it fails nothing is decoded and only the instances are
    // torn down.
    d.opened = dec->open() != 0;
    if (d.opened) {
        dec->getSampleRate(&d.rate);
        dec->getChannels(&d.channels);
        uint32_t count = 0;
        track->getSampleCount(&count);
        for (int pass = 0; pass < passes; ++pass) {
            if (pass > 0) {
                // The decoder is restarted and both pins reset before the next pass, so no input
                // or output from the first pass is left over.
                EXPECT_NE(dec->restart(), 0);
                in->reset();
                out->reset();
            }
            // Samples are numbered from 1, and the loop runs one step past the last sample: that
            // step sets end of input instead of putting a sample, so the final decode call can
            // flush what the decoder still holds.
            for (uint32_t n = 1; n <= count + 1; ++n) {
                uint32_t size = 0, got = 0;
                if (n <= count) {
                    track->getSampleSize(n, &size);
                    CBufferElem* e = nullptr;
                    CIOStrmPin::allocateBufferElem(&e, static_cast<int>(size));
                    track->readSample(n, size, &got, e->data());
                    uint64_t t = 0;
                    track->getSampleTime(n, &t);
                    e->desc().setTimestamp(t);
                    in->put(e);
                } else {
                    in->setEndOfInput();
                }
                // Output is drained after every decode call, so the output pin is empty before the
                // next sample goes in.
                EXPECT_NE(dec->decode(), 0);
                CBufferElem* e = nullptr;
                for (out->take(&e); e; out->take(&e)) {
                    d.pcm.insert(d.pcm.end(), e->data(), e->data() + e->size());
                    d.stamps.push_back(e->desc().getTimestamp());
                    out->giveBack(e);
                }
            }
            // After its end-of-input step, each pass must leave the output pin reporting its end.
            EXPECT_NE(out->isAtEnd(), 0);
        }
        dec->close();
    }
    CSonexaIf::destroyInstance(&dec);
    CInStrmPin::destroyInstance(&in);
    COutStrmPin::destroyInstance(&out);
    mp4->releaseTrack(track);
    CMp4File::destroyInstance(&mp4);
    return d;
}

struct AudioCase {
    const char* file;
    uint32_t track;
    int rate, channels;
};

// Lets googletest name a failing case by file and track instead of printing the struct's raw
// bytes.
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.file << " track " << c.track; }

class EveryAudioTrack : public ::testing::TestWithParam<AudioCase> {};

TEST_P(EveryAudioTrack, PcmEqualsTheCliDecodeWithTimestampsCarried) {
    const AudioCase& c = GetParam();
    const Decoded d = decodeTrack(c.file, c.track);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, c.channels);
    // The reference is the command-line decoder's bit-exact 16-bit little-endian output. -map uses
    // the track minus one because its stream indices start at 0, and -ac forces the expected
    // channel count, so aac_51.mp4 is compared as 2 channels.
    const std::vector<uint8_t> cli = fixtures::bytes(
        "ffmpeg -v error -flags +bitexact -threads 1 -i '" + fixtures::media(c.file) + "' -map 0:" +
        std::to_string(c.track - 1) + " -ac " + std::to_string(c.channels) + " -f s16le - 2>/dev/null");
    ASSERT_FALSE(cli.empty());
    EXPECT_EQ(d.pcm.size(), cli.size());
    EXPECT_TRUE(d.pcm == cli);
    // Each block carries its access unit's time, in order.
    ASSERT_FALSE(d.stamps.empty());
    // The first block is at time 0 and later ones strictly increase, so no two blocks share a
    // time.
    EXPECT_EQ(d.stamps.front(), 0u);
    for (size_t i = 1; i < d.stamps.size(); ++i)
        EXPECT_GT(d.stamps[i], d.stamps[i - 1]);
    // A second, independent decode must give the same checksum, so the output does not depend on
    // leftover state.
    EXPECT_EQ(fixtures::md5(d.pcm.data(), d.pcm.size()), [&] {
        const Decoded again = decodeTrack(c.file, c.track);
        return fixtures::md5(again.pcm.data(), again.pcm.size());
    }());
}

// Decoded to its end, restarted and decoded again: the second pass is the first again, with no
// overlap, noise generator or resampler state carried over from the end of the first.
TEST_P(EveryAudioTrack, ARestartDecodesAsAfterOpen) {
    const AudioCase& c = GetParam();
    const Decoded once = decodeTrack(c.file, c.track);
    // Two passes with the track's own type and configuration; a restart that kept state would
    // change the second half.
    const Decoded twice = decodeTrack(c.file, c.track, -1, nullptr, 0, 2);
    ASSERT_TRUE(twice.opened);
    ASSERT_FALSE(once.pcm.empty());
    // Output doubles exactly: with once at N bytes, twice holds N bytes from the first pass then N
    // from the second, and both halves must equal once.
    ASSERT_EQ(twice.pcm.size(), 2 * once.pcm.size());
    EXPECT_TRUE(std::equal(once.pcm.begin(), once.pcm.end(), twice.pcm.begin()));
    EXPECT_TRUE(std::equal(once.pcm.begin(), once.pcm.end(), twice.pcm.begin() + static_cast<std::ptrdiff_t>(once.pcm.size())));
}

// Each case gives the file, the track number counted from 1, and the rate and channel count the
// decoder must report.
INSTANTIATE_TEST_SUITE_P(Fixtures, EveryAudioTrack,
                         ::testing::Values(AudioCase{"mp4v_aac.mp4", 2, 44100, 2},
                                           AudioCase{"h263_amrnb.3gp", 2, 8000, 1},
                                           AudioCase{"h263_amrwb.3gp", 2, 16000, 1},
                                           AudioCase{"audio_only.mp4", 1, 22050, 1},
                                           AudioCase{"two_tracks.mp4", 4, 22050, 1},
                                           AudioCase{"aac_51.mp4", 1, 48000, 2}));

// Writes bits most significant first.
struct Bits {
    std::vector<uint8_t> out;
    // Counts the bits written so far; whenever it is a multiple of 8 the next bit starts a fresh
    // zero byte, so the last byte is padded with zero bits. Example: put(5, 3) on an empty writer
    // gives one byte 0xA0 with used at 3.
    int used = 0;
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used % 8 == 0)
                out.push_back(0);
            if ((v >> i) & 1)
                out.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
            ++used;
        }
    }
};

TEST(Sonexa, LatmStreamMuxConfigGivesTheAudioSpecificConfig) {
    // AAC LC, 44100 Hz (index 4), stereo, in a StreamMuxConfig of version 0.
    Bits smc;
    smc.put(0, 1);      // audioMuxVersion
    smc.put(1, 1);      // allStreamsSameTimeFraming
    smc.put(0, 6);      // numSubFrames
    smc.put(0, 4);      // numProgram
    smc.put(0, 3);      // numLayer
    smc.put(2, 5);      // AAC LC
    smc.put(4, 4);      // 44100
    smc.put(2, 4);      // two channels
    smc.put(0, 3);      // GASpecificConfig
    smc.put(0, 3);      // frameLengthType
    smc.put(0xFF, 8);   // latmBufferFullness
    smc.put(0, 2);      // no other data, no CRC
    // The object type, rate index, channel field and three-bit field after the header form the
    // expected config: 00010 0100 0010 000 is 16 bits, 0x12 0x10. frameLengthType, the fullness
    // byte and the trailing flags are not part of it.
    const std::vector<uint8_t> asc = audioSpecificConfigFromStreamMuxConfig(smc.out.data(), smc.out.size());
    EXPECT_EQ(asc, (std::vector<uint8_t>{0x12, 0x10}));

    // HE-AAC: the extension rate and the core type are carried over.
    Bits he;
    he.put(0, 1); he.put(1, 1); he.put(0, 6); he.put(0, 4); he.put(0, 3);
    he.put(5, 5); he.put(6, 4); he.put(1, 4); he.put(3, 4); he.put(2, 5); he.put(0, 3);
    // These fields run 5+4+4+4+5+3 = 25 bits, so the expected result fills four bytes, the last
    // seven bits being zero.
    const std::vector<uint8_t> heAsc = audioSpecificConfigFromStreamMuxConfig(he.out.data(), he.out.size());
    Bits expected;
    expected.put(5, 5); expected.put(6, 4); expected.put(1, 4); expected.put(3, 4); expected.put(2, 5);
    expected.put(0, 3);
    EXPECT_EQ(heAsc, expected.out);

    // Other versions and several programs are refused; short input never reads past its end.
    const uint8_t version1[] = {0x80, 0x00, 0x00};
    // 0x80 sets the first bit, which is audioMuxVersion 1.
    EXPECT_TRUE(audioSpecificConfigFromStreamMuxConfig(version1, sizeof version1).empty());
    const uint8_t twoPrograms[] = {0x00, 0x10, 0x00};
    // Here allStreamsSameTimeFraming is 0, and numProgram reads 1 from the top four bits of 0x10.
    EXPECT_TRUE(audioSpecificConfigFromStreamMuxConfig(twoPrograms, sizeof twoPrograms).empty());
    // One byte of the valid config ends before the object type, so the result must be empty.
    EXPECT_TRUE(audioSpecificConfigFromStreamMuxConfig(smc.out.data(), 1).empty());
    EXPECT_TRUE(audioSpecificConfigFromStreamMuxConfig(nullptr, 0).empty());

    // The same AAC frames decode identically with either configuration.
    const Decoded generic = decodeTrack("mp4v_aac.mp4", 2);
    // Same track, decoded with the LATM stream type and the built StreamMuxConfig as its
    // configuration.
    const Decoded latm = decodeTrack("mp4v_aac.mp4", 2, CSonexaIf::kAacLatm, &smc.out);
    ASSERT_TRUE(latm.opened);
    EXPECT_TRUE(latm.pcm == generic.pcm);
}

TEST(Sonexa, RefusedSetUps) {
    // Variants 5 and 0 are not created at all.
    EXPECT_EQ(CSonexaIf::createInstance(5), nullptr);
    EXPECT_EQ(CSonexaIf::createInstance(0), nullptr);
    const std::vector<uint8_t> empty;
    EXPECT_FALSE(decodeTrack("mp4v_aac.mp4", 2, CSonexaIf::kAacGeneric, &empty).opened);
    const std::vector<uint8_t> notLatm = {0xFF, 0xFF};
    EXPECT_FALSE(decodeTrack("mp4v_aac.mp4", 2, CSonexaIf::kAacLatm, &notLatm).opened);
    // An AMR track whose rate does not match its codec.
    EXPECT_FALSE(decodeTrack("h263_amrnb.3gp", 2, -1, nullptr, 16000).opened);
    // An AMR decoder without a stream type, and one never connected.
    CSonexaIf* amr = CSonexaIf::createInstance(6);
    EXPECT_EQ(amr->open(), 0);
    EXPECT_EQ(amr->decode(), 0);
    EXPECT_EQ(amr->restart(), 0);   // nothing open to restart
    CSonexaIf::destroyInstance(&amr);
    // destroyInstance also clears the caller's pointer.
    EXPECT_EQ(amr, nullptr);
}

TEST(Sonexa, DamagedAccessUnitsFailTheirDecodeOnly) {
    CSonexaIf* dec = CSonexaIf::createInstance(4);
    CInStrmPin* in = CInStrmPin::createInstance(1024);
    COutStrmPin* out = COutStrmPin::createInstance(1024);
    dec->connectInput(in, 0);
    dec->connectOutput(out, 0);
    // The AAC LC, 44100 Hz, stereo config built in the LATM test.
    dec->setConfig(elementOf({0x12, 0x10}));
    ASSERT_NE(dec->open(), 0);
    int failures = 0;
    for (int i = 0; i < 30; ++i) {
        // Lengths run 1, 12, 23 and so on up to 320 bytes, filled with a pattern that also changes
        // with i; no end of input is ever set.
        std::vector<uint8_t> junk(static_cast<size_t>(11 * i + 1));
        for (size_t k = 0; k < junk.size(); ++k)
            junk[k] = static_cast<uint8_t>(k * 97 + i * 13);
        in->put(elementOf(junk));
        // decode returns zero for a failed unit, and the loop goes on, so later units are still
        // tried after a failure.
        failures += dec->decode() == 0;
    }
    EXPECT_GT(failures, 0);
    CBufferElem* e = nullptr;
    for (out->take(&e); e; out->take(&e)) {
        // Whatever was produced holds whole frames: 2 channels of 2 bytes each, so every block
        // size is a multiple of 4.
        EXPECT_EQ(e->size() % 4, 0);
        out->giveBack(e);
    }
    CSonexaIf::destroyInstance(&dec);
    CInStrmPin::destroyInstance(&in);
    COutStrmPin::destroyInstance(&out);
}

}  // namespace
