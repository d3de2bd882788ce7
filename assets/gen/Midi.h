// Standard MIDI File (type 1) writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace midi {

constexpr int kPpq = 480;

struct Event {
    int64_t tick;
    int order;                  // ties at one tick: meta, controls, note-offs, note-ons
    std::vector<uint8_t> bytes; // status and data, or FF type len data for meta events
};

class Track {
public:
    explicit Track(std::string name = {}) : name_(std::move(name)) {}
    void meta(int64_t tick, uint8_t type, const std::string& data);
    void tempo(int64_t tick, double quarterBpm);
    void timeSignature(int64_t tick, int num, int den);
    void keySignature(int64_t tick, int sharps, bool minor);
    void program(int64_t tick, int channel, int program);
    void control(int64_t tick, int channel, int controller, int value);
    void note(int64_t tick, int64_t duration, int channel, int pitch, int velocity);
    const std::string& name() const { return name_; }
    std::vector<uint8_t> chunk() const;  // the whole "MTrk" chunk
private:
    std::string name_;
    std::vector<Event> events_;
};

bool writeFile(const std::string& path, const std::vector<Track>& tracks, int ppq = kPpq);

// Writes the nineteen background tunes 1.mid .. 19.mid into dir.
bool writeTunes(const std::string& dir);

}  // namespace midi
