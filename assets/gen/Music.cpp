// The nineteen background tunes: a small composer that writes a melody in periods
// (a motif, its answer, a contrasting middle part), harmonises it with a chord progression
// and arranges it for melody, counter-voice, accompaniment, pad, bass and drums.
#include "Midi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace midi {
namespace {

constexpr int U = kPpq / 2;  // one eighth note: the grid of the melody rhythms
constexpr int S = kPpq / 4;  // one sixteenth: the grid of the drums

// Deterministic generator: a seed always yields the same sequence, so a tune comes out the same on
// every run. period() and phrasePitches() draw from one instance per tune, and Arranger draws from
// its own.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 99) { next(); }
    uint64_t next() {
        s_ ^= s_ >> 12; s_ ^= s_ << 25; s_ ^= s_ >> 27;
        return s_ * 2685821657736338717ull;
    }
    // The top 53 bits scaled by 2^-53 give a double in [0, 1).
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    // Returns 0 for n <= 0, otherwise an integer in [0, n).
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    bool chance(double p) { return uniform() < p; }
    // Uniform in [-amount, amount]: jitter(4) gives one of -4..4.
    int jitter(int amount) { return below(2 * amount + 1) - amount; }
private:
    uint64_t s_;
};

// Each value selects one case of the switch in Arranger::accompany; Bass and Kit select cases in
// bassLine and drums.
enum class Acc { Arp, Block, Waltz, Bossa, Strum, Harp, Swing, Pizz, Alberti, Guzheng, Stabs };
enum class Bass { Root, RootFifth, Waltz, Walking, Bossa, Pop8, March, Country, Six8 };
enum class Kit { Pop, Ballad, Waltz, Bossa, Swing, March, Lullaby, Chinese, Rock, Country, Six8, Hymn };

using Bar = std::vector<int>;  // chords of one bar: degree 1..7, +10 for a seventh chord
using Prog = std::vector<Bar>; // eight bars

// The full recipe of one tune; compose reads only this and derives the rest, including the meter
// grid from num and den.
struct Tune {
    const char* title;
    int tonic;  // MIDI pitch of the melody's home note
    bool minor;
    bool pentatonic;
    // A denominator of 8 makes the meter compound; barU is then num eighths, otherwise num * 2.
    int num, den;
    double bpm;  // quarter notes per minute
    bool swing;
    // A negative program skips the program change in addPart; only a negative pad also leaves its
    // part out altogether.
    int melody, counter, chords, pad, bass;  // General MIDI programs, -1 for none
    Acc acc;
    Bass bassStyle;
    Kit kit;
    // progA harmonises A sections, intros, interludes and the outro; progB is used only by B
    // sections.
    Prog progA, progB;
    double busy;     // 0 calm .. 1 lively melody rhythms
    // plan() applies this only to the later steps of its longer forms; the shortest form never
    // transposes.
    int lift;        // semitones up for the last chorus
    // Seeds the melody generator directly, and the arranger as seed * 31 + 7.
    uint64_t seed;
    bool jingle = false;  // sleigh-bell tambourine on the backbeat
};

// ---------------------------------------------------------------- harmony

const std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
const std::array<int, 7> kMinor{0, 2, 3, 5, 7, 8, 10};

// Triads and seventh chords built by stacking every other scale degree on the chord's degree.
struct Harmony {
    bool minor;
    // Pitch classes (relative to the tonic) of a chord.
    std::vector<int> chord(int code) const {
        bool seventh = code > 10;
        int d = (seventh ? code - 10 : code) - 1;
        const auto& sc = minor ? kMinor : kMajor;
        std::vector<int> pcs;
        // Code 15 in major is degree 5 with a seventh: 7, 11, 2, 5. In minor, degrees 5 and 7 turn
        // pitch class 10 into 11, so degree 5 is a major triad and degree 7 starts on 11.
        for (int k = 0; k < (seventh ? 4 : 3); ++k) {
            int pc = sc[size_t((d + 2 * k) % 7)];
            if (minor && (d == 4 || d == 6) && pc == 10) pc = 11;  // the leading tone of the dominant
            pcs.push_back(pc);
        }
        return pcs;
    }
    // The first stacked tone: the chord's degree, or 11 for degree 7 in minor.
    int root(int code) const { return chord(code)[0]; }
};

// ---------------------------------------------------------------- melody

struct MNote {
    int at;    // in eighths from the start of the section
    int len;   // in eighths
    int step;  // melodic scale step (0 = home note)
};

// Maps melodic steps, which may be negative or span several octaves, to pitches through the
// scale's pitch classes.
struct MelodyScale {
    std::vector<int> pcs;  // ascending pitch classes relative to the tonic
    int pitch(int tonic, int step) const {
        int n = int(pcs.size());
        // Floor division: with seven classes, step -1 gives octave -1 and index 6, which is tonic
        // - 1; step 7 gives the tonic an octave up.
        int oct = step >= 0 ? step / n : -((-step + n - 1) / n);
        int idx = step - oct * n;
        return tonic + 12 * oct + pcs[size_t(idx)];
    }
    int pc(int step) const {
        int n = int(pcs.size());
        // The double modulo keeps negative steps in range, so -1 maps to the highest class.
        return pcs[size_t(((step % n) + n) % n)];
    }
};

using Rhythm = std::vector<int>;

// Rhythms are note lengths in eighths, each list summing to one bar; halfCad and fullCad serve the
// bars that end phrases.
struct RhythmBank {
    std::vector<Rhythm> calm, medium, busy, halfCad, fullCad;
};

// barU 8 gets the 4/4 sets; six eighths get the 3/4 sets in simple time, or the 6/8 sets in
// compound time, where notes group in threes.
RhythmBank rhythmsFor(int barU, bool compound) {
    if (barU == 8)
        return {{{8}, {4, 4}, {6, 2}, {4, 2, 2}, {2, 2, 4}, {3, 1, 4}, {2, 6}},
                {{2, 2, 2, 2}, {3, 1, 2, 2}, {2, 2, 3, 1}, {4, 2, 2}, {2, 1, 1, 4}, {3, 3, 2}, {2, 4, 2}},
                {{1, 1, 2, 2, 2}, {2, 1, 1, 2, 2}, {1, 1, 1, 1, 2, 2}, {3, 1, 3, 1}, {2, 2, 1, 1, 2}, {1, 2, 1, 2, 2}},
                {{2, 2, 4}, {4, 4}, {3, 1, 4}, {2, 6}},
                {{8}, {4, 4}, {2, 2, 4}, {3, 1, 4}}};
    if (!compound)  // 3/4
        return {{{6}, {4, 2}, {2, 4}},
                {{2, 2, 2}, {3, 1, 2}, {4, 1, 1}, {2, 2, 2}},
                {{2, 1, 1, 2}, {1, 1, 2, 2}, {2, 2, 1, 1}},
                {{2, 4}, {4, 2}, {6}},
                {{6}, {2, 4}}};
    return {{{6}, {3, 3}},  // 6/8
            {{2, 1, 3}, {3, 2, 1}, {2, 1, 2, 1}, {3, 3}},
            {{1, 1, 1, 3}, {2, 1, 1, 1, 1}, {1, 1, 1, 2, 1}},
            {{3, 3}, {2, 1, 3}},
            {{6}, {3, 3}}};
}

// Holds a reference to the tune, so a Context must not outlive it; Arranger keeps its own copy.
struct Context {
    const Tune& t;
    Harmony h;
    MelodyScale ms;
    int barU;
    bool compound;
};

// A bar's chords share it in equal parts: in bar {4, 5} with barU 8, eighth 5 gives 5 * 2 / 8 = 1,
// the second chord. Bar indices wrap around the progression.
int chordAt(const Prog& prog, int bar, int u, int barU) {
    const Bar& b = prog[size_t(bar) % prog.size()];
    return b[size_t(std::min<int>(int(b.size()) - 1, u * int(b.size()) / barU))];
}

// Compares pitch classes only, so the octave of the step does not matter.
bool isChordTone(const Context& c, int step, int chordCode) {
    int pc = c.ms.pc(step);
    for (int x : c.h.chord(chordCode))
        if (x == pc) return true;
    return false;
}

// Metric weight of an eighth within the bar: 2 on the downbeat, on the middle of a 4/4 bar and on
// the second dotted beat of 6/8; 1 on the remaining quarter beats of 4/4 and 3/4; 0 on offbeats.
int strength(const Context& c, int u) {
    if (u == 0) return 2;
    if (c.barU == 8 && u == 4) return 2;
    if (c.compound && u == 3) return 2;
    if (c.barU == 8 && (u == 2 || u == 6)) return 1;
    if (!c.compound && c.barU == 6 && (u == 2 || u == 4)) return 1;
    return 0;
}

// Picks the pitches of one phrase for the given rhythm, following an arch-shaped contour.
std::vector<MNote> phrasePitches(const Context& c, Rng& rng, const Prog& prog, int firstBar,
                                 const std::vector<Rhythm>& bars, int& prev, int centre, int arch,
                                 const std::vector<int>& cadence) {
    const int n = int(c.ms.pcs.size());
    // Allowed range of steps: -3..11 for seven classes, -2..8 for five.
    const int lo = -std::max(2, n / 2), hi = n + n / 2 + 1;
    std::vector<MNote> out;
    int total = 0;
    for (auto& r : bars) total += int(r.size());
    // prev2 starts far outside the range, so the see-saw penalty cannot fire on the first notes.
    int idx = 0, prevIv = 0, same = 0, prev2 = prev + 100;
    for (size_t b = 0; b < bars.size(); ++b) {
        int u = 0;
        for (size_t k = 0; k < bars[b].size(); ++k, ++idx) {
            int bar = firstBar + int(b);
            int code = chordAt(prog, bar, u, c.barU);
            // tpos runs from 0 on the first note of the phrase to 1 on the last.
            double tpos = total > 1 ? double(idx) / (total - 1) : 0.0;
            // The sine peaks near tpos 0.43 and is back at zero from about 0.87 onward, so the
            // line rises towards the middle and returns to the centre for its last notes.
            double target = centre + arch * std::sin(M_PI * std::min(1.0, tpos * 1.15));
            bool last = (b + 1 == bars.size() && k + 1 == bars[b].size());
            int st = strength(c, u);
            int best = prev;
            double bestScore = -1e9;
            // Every candidate within one scale octave of the previous step is scored; only a
            // strictly higher score replaces the best, so on a tie the lower candidate stays.
            for (int cand = std::max(lo, prev - n); cand <= std::min(hi, prev + n); ++cand) {
                int iv = cand - prev;
                int aiv = std::abs(iv);
                double s = 0;
                bool ct = isChordTone(c, cand, code);
                // Only the final note of the phrase is held to the cadence set, and its penalty is
                // large enough to outweigh the other terms.
                if (last) {
                    int pc = c.ms.pc(cand);
                    bool ok = std::find(cadence.begin(), cadence.end(), pc) != cadence.end();
                    s += ok ? 6 : -30;
                }
                // Strong beats all but demand a chord tone; weaker beats only lean towards one.
                if (st == 2) s += ct ? 3 : -25;
                else if (st == 1) s += ct ? 1.2 : -0.4;
                else s += ct ? 0.5 : 0;
                // The cost of a move by its size in semitones, so that pentatonic steps of a
                // minor third count as the small moves they sound like.
                static const double semiCost[] = {1.1, 0, 0, 0.45, 0.6, 1.4, 2.6, 2.2, 3.0, 3.2, 3.6, 4.2, 4.0};
                // A fixed tonic is enough because only the distance matters. In the major
                // pentatonic, step 2 to step 3 is pitch class 4 to 7, three semitones, costing
                // 0.45; a repeat costs 1.1 and a move of one or two semitones costs nothing.
                int semis = std::abs(c.ms.pitch(60, cand) - c.ms.pitch(60, prev));
                s -= semis <= 12 ? semiCost[semis] : 6.0;
                // A leap is three or more scale steps. A contrary move of at most two steps after
                // it earns a bonus, and a further move in the leap's direction is penalised.
                if (std::abs(prevIv) >= 3 && aiv <= 2 && iv * prevIv < 0) s += 1.2;  // recover from a leap
                if (std::abs(prevIv) >= 3 && iv * prevIv > 0) s -= 1.5;
                // same counts repeats of the previous pitch, so a note may be repeated once, but a
                // third statement is heavily penalised.
                if (iv == 0 && same >= 1) s -= 4;
                if (cand == prev2 && iv != 0) s -= 1.1;  // no see-saw between two notes
                // In minor the dominant carries the raised seventh: keep the melody off the lowered one.
                if (c.t.minor && c.ms.pc(cand) == 10) {
                    auto pcs = c.h.chord(code);
                    if (std::find(pcs.begin(), pcs.end(), 11) != pcs.end()) s -= 20;
                }
                // Each step of distance from the arch target costs 0.45.
                s -= 0.45 * std::abs(cand - target);
                // Up to 1.3 of noise lets close alternatives change with the seed.
                s += rng.uniform() * 1.3;
                if (s > bestScore) {
                    bestScore = s;
                    best = cand;
                }
            }
            // Updates the leap, repeat and two-back history that the next note's scores read.
            prevIv = best - prev;
            same = (best == prev) ? same + 1 : 0;
            prev2 = prev;
            prev = best;
            out.push_back({0, bars[b][k], best});
            // bar already counts from firstBar, so at is measured from bar 0 of the section.
            out.back().at = bar * c.barU + u;  // eighths from the start of the section
            u += bars[b][k];
        }
    }
    return out;
}

// A finished eight-bar melody, with its notes in time order.
struct Section {
    std::vector<MNote> notes;  // "at" in eighths from the start of the section
    int bars = 8;
};

// An eight-bar period: a motif, its continuation to a half close, the motif again and a full close.
Section period(const Context& c, Rng& rng, const Prog& prog, double busy, int centre, bool endsOnDominant) {
    // Rhythms are drawn once and reused, so the motif m1 returns in later bars, and bars 5-6
    // repeat bars 1-2 exactly.
    RhythmBank bank = rhythmsFor(c.barU, c.compound);
    // With lively 0.5, a draw below 0.35 picks busy, below 0.625 medium, and anything higher calm;
    // at lively 0 the split is a quarter medium and three quarters calm.
    auto pick = [&](double lively) -> Rhythm {
        double r = rng.uniform();
        if (r < lively * 0.7) return bank.busy[size_t(rng.below(int(bank.busy.size())))];
        if (r < 0.25 + lively * 0.75) return bank.medium[size_t(rng.below(int(bank.medium.size())))];
        return bank.calm[size_t(rng.below(int(bank.calm.size())))];
    };
    // m1 returns as the third bar unless it has more than two notes and a coin toss puts m3 there
    // instead; the close draws m2 or m3 again.
    Rhythm m1 = pick(busy), m2 = pick(busy), m3 = pick(busy);
    Rhythm h = bank.halfCad[size_t(rng.below(int(bank.halfCad.size())))];
    Rhythm f = bank.fullCad[size_t(rng.below(int(bank.fullCad.size())))];
    const auto& sc = c.t.minor ? kMinor : kMajor;
    // Cadence targets as pitch classes: the tonic for a full close; degrees 2 and 5 for the half
    // close; degrees 5 and 2 and the leading tone for a dominant ending. In a pentatonic scale
    // only the classes the scale contains can be reached.
    std::vector<int> tonicSet{0};
    std::vector<int> halfSet{sc[1], sc[4]};
    std::vector<int> domSet{sc[4], sc[1], c.t.minor ? 11 : sc[6]};
    // The first phrase starts from the section's centre step and arches around it.
    int prev = centre;
    Section s;
    // Bars 1-4.
    auto first = phrasePitches(c, rng, prog, 0, {m1, m2, m1.size() > 2 && rng.chance(0.5) ? m3 : m1, h}, prev, centre,
                               2 + rng.below(2), halfSet);
    // Bars 5-6 repeat bars 1-2, bars 7-8 close.
    std::vector<MNote> again;
    // Bars 1-2 are copied four bars later to become bars 5-6.
    for (auto& n : first)
        if (n.at < 2 * c.barU) again.push_back({n.at + 4 * c.barU, n.len, n.step});
    // Adapt the repeat where the harmony of bars 5-6 differs.
    for (auto& n : again) {
        int code = chordAt(prog, n.at / c.barU, n.at % c.barU, c.barU);
        // Only strong-beat notes that miss the new chord move, to the nearest chord tone one or
        // two steps away, trying up before down; if none is found they stay where they are.
        if (strength(c, n.at % c.barU) == 2 && !isChordTone(c, n.step, code)) {
            for (int d : {1, -1, 2, -2})
                if (isChordTone(c, n.step + d, code)) {
                    n.step += d;
                    break;
                }
        }
    }
    // The close continues from the last copied note, so its first interval is scored against that
    // note.
    prev = again.empty() ? centre : again.back().step;
    // Bars 7-8 aim one step below the centre with the flattest arch. B sections pass true and end
    // on the dominant set; A sections end on the tonic.
    auto close = phrasePitches(c, rng, prog, 6, {rng.chance(0.5) ? m2 : m3, f}, prev, centre - 1, 1,
                               endsOnDominant ? domSet : tonicSet);
    // The three pieces cover bars 1-4, 5-6 and 7-8, so plain concatenation keeps the notes in time
    // order.
    s.notes = first;
    s.notes.insert(s.notes.end(), again.begin(), again.end());
    s.notes.insert(s.notes.end(), close.begin(), close.end());
    return s;
}

// ---------------------------------------------------------------- arrangement

struct Part {
    midi::Track track;
    int channel;
};

// Owns one track per part, keyed by name, and the voice-leading memory lastVoicing, which every
// voicing() call reads and replaces; callers that need a voicing without moving that memory save
// and restore it.
struct Arranger {
    const Tune& t;
    Context c;
    Rng rng;
    std::map<std::string, Part> parts;
    int64_t barTicks;
    std::vector<int> lastVoicing;

    // In 4/4 a bar is 8 eighths of 240 ticks, which is 1920 ticks.
    Arranger(const Tune& tune, Context ctx) : t(tune), c(std::move(ctx)), rng(tune.seed * 31 + 7) {
        barTicks = int64_t(c.barU) * U;
    }

    // Swing warps time within each quarter note, and every part and the drums get it by passing
    // their ticks through here.
    int64_t swing(int64_t tick) const {
        if (!t.swing) return tick;
        // q is the start of the quarter and r the offset into it: the offbeat eighth at 240 moves
        // to 320, two thirds of the beat, 360 moves to 400, and beat starts stay put.
        int64_t q = tick / kPpq * kPpq, r = tick - q;
        // Straight eighths become long-short pairs (2:1).
        int64_t m = r < kPpq / 2 ? r * 4 / 3 : kPpq * 2 / 3 + (r - kPpq / 2) * 2 / 3;
        return q + m;
    }

    // Both ends are swung, so lengths follow the warp, and no note is shorter than 30 ticks.
    // map::at throws for a part that was never added, which is why compose guards its pad calls.
    void note(const std::string& part, int64_t tick, int64_t dur, int pitch, int vel) {
        Part& p = parts.at(part);
        int64_t a = swing(tick), b = swing(tick + dur);
        p.track.note(a, std::max<int64_t>(30, b - a), p.channel, pitch, vel);
    }

    // General MIDI controllers at tick 0: 7 volume, 10 pan, 91 reverb, 93 chorus, and 11
    // expression held at full.
    void addPart(const std::string& name, int channel, int program, int volume, int pan, int reverb, int chorus) {
        Part p{midi::Track(name), channel};
        if (program >= 0) p.track.program(0, channel, program);
        p.track.control(0, channel, 7, volume);
        p.track.control(0, channel, 10, pan);
        p.track.control(0, channel, 91, reverb);
        p.track.control(0, channel, 93, chorus);
        p.track.control(0, channel, 11, 127);
        parts.emplace(name, std::move(p));
    }

    // Close-position chord voicing near the previous one.
    std::vector<int> voicing(int code, int transpose, int low, int high) {
        auto pcs = c.h.chord(code);
        int tonicPc = (t.tonic + transpose) % 12;
        std::vector<std::vector<int>> options;
        // One candidate per inversion: the bass is the single pitch in [low, low + 12) with that
        // inversion's pitch class, and each further tone is the next matching pitch above. For C
        // major from low 52 this gives 60-64-67, 52-55-60 and 55-60-64.
        for (size_t inv = 0; inv < pcs.size(); ++inv) {
            for (int base = low; base < low + 12; ++base) {
                if ((base - tonicPc - pcs[inv] + 120) % 12) continue;
                std::vector<int> v{base};
                for (size_t k = 1; k < pcs.size(); ++k) {
                    int pc = (tonicPc + pcs[(inv + k) % pcs.size()]) % 12;
                    int pnote = v.back() + 1;
                    while (pnote % 12 != pc) ++pnote;
                    v.push_back(pnote);
                }
                // Candidates that reach above high are dropped; if every candidate is dropped, a
                // lone root near low stands in.
                if (v.back() <= high) options.push_back(v);
            }
        }
        if (options.empty()) options.push_back({low + (tonicPc + pcs[0]) % 12});
        auto cost = [&](const std::vector<int>& v) {
            // Without a previous voicing, the one closest to the middle of the range wins; after
            // that the cost is the sum of each tone's distance to its nearest previous tone, so
            // common tones and small moves win.
            if (lastVoicing.empty()) return std::abs((v.front() + v.back()) / 2 - (low + high) / 2) * 1.0;
            double s = 0;
            for (int x : v) {
                int best = 99;
                for (int y : lastVoicing) best = std::min(best, std::abs(x - y));
                s += best;
            }
            return s;
        };
        // min_element keeps the first of equal costs, which favours the earlier inversion.
        auto best = *std::min_element(options.begin(), options.end(),
                                      [&](auto& a, auto& b) { return cost(a) < cost(b); });
        lastVoicing = best;
        return best;
    }

    int bassPitch(int code, int transpose, int offsetPc = 0) const {
        int pc = (t.tonic + transpose + c.h.root(code) + offsetPc) % 12;
        int p = 36 + ((pc - 36 % 12) + 12) % 12;  // 36..47
        // Folding 46 and 47 down keeps the bass in 34..45: pitch class 11 lands on 35.
        if (p > 45) p -= 12;
        return p;
    }

    void accompany(const std::string& part, int64_t bar0, int code, int codeNext, int transpose, double dyn, int bars,
                   int barInSection) {
        (void)bars;
        // Velocities centre on 62 * dyn with ±5 jitter, clamped to 20..120.
        const int vBase = int(62 * dyn);
        int barU = c.barU;
        // Called even for patterns that never use v, so lastVoicing advances every bar.
        auto v = voicing(code, transpose, 52, 70);
        auto vel = [&](int extra) { return std::clamp(vBase + extra + rng.jitter(5), 20, 120); };
        int64_t half = barTicks / 2;
        switch (t.acc) {
        case Acc::Arp: {
            // Root, fifth, octave, tenth... broken across the bar in eighths.
            int r = bassPitch(code, transpose) + 12;
            auto pcs = c.h.chord(code);
            int third = r + ((pcs[1] - pcs[0] + 12) % 12), fifth = r + ((pcs[2] - pcs[0] + 12) % 12);
            // Eight entries cover a 4/4 bar, and shorter bars use the first barU of them; each
            // note rings for two eighths, overlapping the next.
            std::vector<int> seq{r, fifth, r + 12, third + 12, fifth + 12, third + 12, r + 12, fifth};
            for (int k = 0; k < barU; ++k)
                note(part, bar0 + int64_t(k) * U, U * 2, seq[size_t(k % 8)], vel(k == 0 ? 8 : -6));
            break;
        }
        case Acc::Alberti: {
            for (int k = 0; k < barU * 2; ++k) {
                // Sixteenths run bottom, top, middle, top through the voicing; with fewer tones,
                // idx is capped at the highest one.
                int idx = (k % 4 == 0) ? 0 : (k % 4 == 2) ? 1 : 2;
                note(part, bar0 + int64_t(k) * S, S, v[size_t(std::min<int>(idx, int(v.size()) - 1))],
                     vel(k % 4 == 0 ? 0 : -12));
            }
            break;
        }
        case Acc::Block:
            // 4/4 gets two half-bar chords and other meters one held chord, each cut 30 ticks
            // short.
            if (barU == 8) {
                for (int k = 0; k < 2; ++k)
                    for (int p : v) note(part, bar0 + k * half, half - 30, p, vel(k == 0 ? 4 : -4));
            } else {
                for (int p : v) note(part, bar0, barTicks - 30, p, vel(0));
            }
            break;
        case Acc::Stabs: {
            // Hits fall on eighths 0, 3 and 6, with a short pickup on eighth 7 in odd bars of 4/4;
            // positions past the end of the bar are skipped.
            static const int posEighths[] = {0, 3, 6};
            for (int k : posEighths)
                if (k < barU)
                    for (int p : v) note(part, bar0 + int64_t(k) * U, U, p, vel(k == 0 ? 6 : 0));
            if (barInSection % 2 == 1 && barU == 8)
                for (int p : v) note(part, bar0 + 7 * U, U / 2, p, vel(-8));
            break;
        }
        case Acc::Waltz:
            // Beats two and three only; Bass::Waltz plays beat one.
            for (int k = 1; k < 3; ++k)
                for (int p : v) note(part, bar0 + int64_t(k) * kPpq, kPpq * 2 / 3, p, vel(k == 1 ? 0 : -6));
            break;
        case Acc::Bossa: {
            // The bossa guitar: thumb on the beats in the bass, chords on the offbeats.
            static const int hits[] = {0, 3, 6, 10, 12};  // sixteenths in a bar of 4/4, two-bar feel
            // The thumb plays the root on beat 1 and a fifth above on beat 3, a fixed seven
            // semitones.
            int r = bassPitch(code, transpose) + 12;
            note(part, bar0, kPpq - 40, r, vel(-4));
            note(part, bar0 + 2 * kPpq, kPpq - 40, r + 7, vel(-8));
            // Even bars take chord hits at sixteenths 0, 3, 6 and 12, odd bars only at 10, which
            // makes the two-bar cycle.
            for (int h : hits)
                if ((barInSection % 2 == 0) == (h != 10))
                    for (int p : v) note(part, bar0 + int64_t(h) * S, S * 2, p, vel(-10));
            break;
        }
        case Acc::Strum: {
            // Down-down-up-up-down-up, with the strings spread a little.
            static const int pat44[] = {0, 2, 3, 5, 6, 7};
            static const int pat68[] = {0, 2, 3, 5};
            // Every meter other than 4/4 uses the four-stroke pattern.
            const int* pat = barU == 8 ? pat44 : pat68;
            int count = barU == 8 ? 6 : 4;
            // A wider voicing with the root added below; this call replaces lastVoicing again.
            auto guitar = voicing(code, transpose, 48, 72);
            int r = bassPitch(code, transpose) + 12;
            guitar.insert(guitar.begin(), r);
            for (int k = 0; k < count; ++k) {
                // Odd eighths are upstrokes: their strings run from top to bottom and sound 14
                // softer.
                bool up = (pat[k] % 2) == 1;
                // Each string starts 12 ticks after the one before it.
                for (size_t s = 0; s < guitar.size(); ++s) {
                    size_t idx = up ? guitar.size() - 1 - s : s;
                    note(part, bar0 + int64_t(pat[k]) * U + int64_t(s) * 12, U - 20, guitar[idx],
                         vel((up ? -14 : 0) + (pat[k] == 0 ? 6 : 0)));
                }
            }
            break;
        }
        case Acc::Harp: {
            auto pcs = c.h.chord(code);
            int r = bassPitch(code, transpose) + 12;
            std::vector<int> up;
            // Chord tones over three octaves above r, so a triad gives nine rising notes.
            for (int o = 0; o < 3; ++o)
                for (int pc : pcs) up.push_back(r + 12 * o + ((pc - pcs[0] + 12) % 12));
            int steps = barU * 2;
            for (int k = 0; k < steps; ++k) {
                // The sixteenths climb the list and then mirror back: with nine notes, k = 9 plays
                // index 7 and k = 15 plays index 1. Every note rings to the end of the bar, and
                // velocity drops by one every two steps.
                int i = k < int(up.size()) ? k : int(up.size()) * 2 - 2 - k;
                i = std::clamp(i, 0, int(up.size()) - 1);
                note(part, bar0 + int64_t(k) * S, barTicks - int64_t(k) * S, up[size_t(i)], vel(-8 - k / 2));
            }
            break;
        }
        case Acc::Swing: {
            // Charleston: on one and on the and of two.
            for (int p : v) note(part, bar0, U + 60, p, vel(0));
            for (int p : v) note(part, bar0 + 3 * U, U, p, vel(-6));
            if (barInSection % 2) for (int p : v) note(part, bar0 + 6 * U, U, p, vel(-10));
            break;
        }
        case Acc::Pizz: {
            // Quarter notes cycle through the voicing, and every second beat adds an offbeat pluck
            // an octave above its lowest tone.
            for (int k = 0; k < barU / 2; ++k) {
                int p = v[size_t(k % int(v.size()))];
                note(part, bar0 + int64_t(k) * kPpq, kPpq / 2, p, vel(k == 0 ? 6 : -4));
                if (k % 2 == 1) note(part, bar0 + int64_t(k) * kPpq + U, U / 2, v[0] + 12, vel(-12));
            }
            break;
        }
        case Acc::Guzheng: {
            // Pentatonic runs up to the chord, like a plucked zither.
            auto pcs = c.h.chord(code);
            int r = bassPitch(code, transpose) + 24;
            std::vector<int> notes;
            for (int k = 0; k < 10; ++k) notes.push_back(c.ms.pitch(r - 12 + 0, k));
            (void)pcs;
            // The run starts from the step-0 pitch an octave below the transposed tonic: six
            // rising sixteenths whose first step shifts with barInSection % 3. The chord, an
            // octave up, enters at the half bar.
            int start = (c.ms.pitch(t.tonic + transpose - 12, 0));
            for (int k = 0; k < 6 && k * 2 < barU * 2; ++k)
                note(part, bar0 + int64_t(k) * S, barTicks / 2, c.ms.pitch(start, k + (barInSection % 3)), vel(-10 + k));
            for (int p : v) note(part, bar0 + half, half - 20, p + 12, vel(-8));
            break;
        }
        }
        (void)codeNext;
    }

    void bassLine(int64_t bar0, int code, int codeNext, int transpose, double dyn, int barInSection) {
        // r and next both lie in 34..45; third and fifth sit above r at the chord's own intervals.
        int r = bassPitch(code, transpose);
        int next = bassPitch(codeNext, transpose);
        int vb = int(80 * dyn);
        auto vel = [&](int e) { return std::clamp(vb + e + rng.jitter(4), 30, 120); };
        auto pcs = c.h.chord(code);
        int fifth = r + ((pcs[2] - pcs[0] + 12) % 12);
        int third = r + ((pcs[1] - pcs[0] + 12) % 12);
        int barU = c.barU;
        switch (t.bassStyle) {
        case Bass::Root:
            // The approach is used only on odd bars, and only when the next root is within five
            // semitones.
            if (barInSection % 2 == 1 && next != r && std::abs(next - r) <= 5 && barU >= 6) {
                // Walk into the next chord: root, then a passing note a step before it.
                int64_t last = barTicks - kPpq;
                note("bass", bar0, last - 30, r, vel(0));
                const auto& sc = c.t.minor ? kMinor : kMajor;
                // In minor the raised seventh also counts as part of the scale.
                auto inScale = [&](int pitch) {
                    int pc = ((pitch - t.tonic - transpose) % 12 + 12) % 12;
                    return std::find(sc.begin(), sc.end(), pc) != sc.end() || (c.t.minor && pc == 11);
                };
                // The passing note lies a semitone from next on the side of r, or a whole tone
                // away when the semitone leaves the scale. In C major, r 36 to next 41 gives 40;
                // to next 43, 42 is outside the scale, so 41 is used.
                int dir = next > r ? -1 : 1, pass = next + dir;
                if (!inScale(pass)) pass = next + 2 * dir;
                note("bass", bar0 + last, kPpq - 30, pass, vel(-10));
            } else {
                note("bass", bar0, barTicks - 40, r, vel(0));
            }
            break;
        case Bass::RootFifth:
            note("bass", bar0, barTicks / 2 - 30, r, vel(0));
            // Odd bars play the fifth instead of the root in the second half.
            note("bass", bar0 + barTicks / 2, barTicks / 2 - 30, barInSection % 2 ? fifth : r, vel(-6));
            break;
        case Bass::Waltz:
            // Beat one only; odd bars take the fifth an octave down.
            note("bass", bar0, kPpq - 20, barInSection % 2 ? fifth - 12 : r, vel(0));
            break;
        case Bass::Walking: {
            // Four quarters: root, third, fifth, then a semitone approach into the next root from
            // the side of the third. Odd bars replace the third with the note a whole tone below
            // the root's upper octave.
            int approach = next + (next > third ? -1 : 1);
            int line[4] = {r, third, fifth, approach};
            if (barInSection % 2) line[1] = r + 12 - 2, line[2] = fifth;
            for (int k = 0; k < 4; ++k) note("bass", bar0 + int64_t(k) * kPpq, kPpq - 40, line[k], vel(k == 0 ? 4 : -4));
            break;
        }
        case Bass::Bossa:
            note("bass", bar0, kPpq * 3 / 2 - 20, r, vel(0));
            // The fifth drops an octave unless that would take it below 28.
            note("bass", bar0 + kPpq * 3 / 2, kPpq / 2, fifth - 12 >= 28 ? fifth - 12 : fifth, vel(-8));
            note("bass", bar0 + kPpq * 2, kPpq * 3 / 2 - 20, fifth - 12 >= 28 ? fifth - 12 : fifth, vel(-4));
            note("bass", bar0 + kPpq * 7 / 2, kPpq / 2, r, vel(-8));
            break;
        case Bass::Pop8:
            // Eighth-note roots, with the last one an octave up in odd bars.
            for (int k = 0; k < barU; ++k)
                note("bass", bar0 + int64_t(k) * U, U - 30, (k == barU - 1 && barInSection % 2) ? r + 12 : r,
                     vel(k % 2 ? -10 : 0));
            break;
        case Bass::March:
            // Quarters alternate the root with the fifth an octave down, which goes back up an
            // octave when it would fall below 28.
            for (int k = 0; k < barU / 2; ++k) note("bass", bar0 + int64_t(k) * kPpq, kPpq - 80, k % 2 ? fifth - 12 + 12 * (fifth - 12 < 28) : r, vel(k % 2 ? -8 : 2));
            break;
        case Bass::Country:
            note("bass", bar0, kPpq - 40, r, vel(0));
            // Root on beat 1 and the fifth on beat 3, folded below 48. Odd bars add two eighths on
            // beat 4 that close in on next by a whole tone and then a semitone.
            note("bass", bar0 + 2 * kPpq, kPpq - 40, fifth >= 48 ? fifth - 12 : fifth, vel(-6));
            if (barInSection % 2) {
                note("bass", bar0 + 3 * kPpq, U - 20, next + (next > r ? -2 : 2), vel(-12));
                note("bass", bar0 + 3 * kPpq + U, U - 20, next + (next > r ? -1 : 1), vel(-10));
            }
            break;
        case Bass::Six8:
            // Dotted-quarter root, quarter-note fifth and eighth-note third, each folded below 48.
            note("bass", bar0, 3 * U - 30, r, vel(0));
            note("bass", bar0 + 3 * U, 2 * U - 30, fifth >= 48 ? fifth - 12 : fifth, vel(-8));
            note("bass", bar0 + 5 * U, U - 30, third >= 48 ? third - 12 : third, vel(-12));
            break;
        }
    }

    void drums(int64_t bar0, int barInSection, int sectionBars, double dyn, bool sectionStart, bool quiet) {
        const int v = int(78 * dyn);
        // Positions are sixteenths from bar0; they are swung, then shifted 0..6 ticks late.
        // Channel 9 is the General MIDI percussion channel.
        auto hit = [&](int sixteenth, int key, int vel) {
            int64_t tk = bar0 + int64_t(sixteenth) * S;
            parts.at("drums").track.note(swing(tk) + rng.jitter(3) + 3, S, 9, key,
                                         std::clamp(vel + rng.jitter(6), 10, 127));
        };
        const int n16 = c.barU * 2;
        // The last bar of each step carries a fill unless it is quiet.
        bool fill = barInSection == sectionBars - 1 && !quiet;
        // The caller marks the first bar of each step except the intro; it opens with an extra
        // accent, except in the three soft kits.
        if (sectionStart && !quiet && t.kit != Kit::Lullaby && t.kit != Kit::Hymn && t.kit != Kit::Ballad)
            hit(0, 49, v + 10);
        switch (t.kit) {
        case Kit::Pop:
        case Kit::Rock:
            // An eighth-note pulse, louder on the quarters.
            for (int k = 0; k < n16; k += 2) hit(k, 42, v - 20 + (k % 4 == 0 ? 10 : 0));
            hit(0, 36, v + 10);
            hit(8, 36, v + 4);
            // Rock adds a hit at sixteenth 10 in every bar; Pop adds one at 6 in odd bars.
            if (t.kit == Kit::Rock) hit(10, 36, v);
            else if (barInSection % 2) hit(6, 36, v - 10);
            if (!fill) {
                hit(4, 38, v + 4);
                hit(12, 38, v + 4);
                if (t.kit == Kit::Pop) { hit(4, 39, v - 20); hit(12, 39, v - 20); }
            } else {
                hit(4, 38, v);
                // The fill runs over sixteenths 8-15 through three keys, four hits then two then
                // two, getting louder as it goes.
                for (int k = 8; k < 16; ++k) hit(k, k < 12 ? 48 : (k < 14 ? 45 : 41), v - 10 + k);
            }
            break;
        case Kit::Ballad:
        case Kit::Hymn:
            // A quarter-note pulse; Hymn uses a different key from Ballad.
            for (int k = 0; k < n16; k += 4) hit(k, t.kit == Kit::Hymn ? 51 : 42, v - 26);
            hit(0, 36, v - 6);
            if (!quiet) {
                hit(4, 37, v - 18);
                hit(12, 37, v - 14);
                hit(10, 36, v - 22);
            }
            if (fill) { hit(12, 45, v - 10); hit(14, 41, v - 6); }
            break;
        case Kit::Waltz:
            hit(0, 36, v - 10);
            hit(4, 42, v - 24);
            hit(8, 42, v - 28);
            if (!quiet) { hit(4, 37, v - 26); hit(8, 37, v - 30); }
            // An extra downbeat hit every fourth bar.
            if (barInSection % 4 == 0) hit(0, 81, v - 30);
            if (quiet) break;
            hit(4, 54, v - 34);
            hit(8, 54, v - 36);
            break;
        case Kit::Bossa: {
            // A two-bar figure chosen by bar parity; -1 fills the unused slot of the second bar.
            static const int clave[2][3] = {{0, 6, 12}, {4, 8, -1}};
            for (int k = 0; k < 3; ++k)
                if (clave[barInSection % 2][k] >= 0) hit(clave[barInSection % 2][k], 37, v - 12);
            for (int k = 0; k < n16; ++k) hit(k, 70, v - 40 + (k % 4 == 0 ? 10 : 0));
            hit(0, 36, v - 10);
            hit(6, 36, v - 22);
            hit(8, 36, v - 12);
            hit(14, 36, v - 22);
            break;
        }
        case Kit::Swing:
            // With swing on, sixteenths 7 and 15 land 400 ticks into their quarter, just before
            // the next beat.
            hit(0, 51, v - 14);
            hit(4, 51, v - 10);
            hit(7, 51, v - 24);
            hit(8, 51, v - 14);
            hit(12, 51, v - 10);
            hit(15, 51, v - 24);
            hit(4, 44, v - 20);
            hit(12, 44, v - 20);
            hit(0, 36, v - 34);
            hit(8, 36, v - 34);
            if (barInSection % 4 == 3) hit(14, 38, v - 20);
            if (t.jingle) { hit(4, 54, v - 26); hit(12, 54, v - 26); }
            break;
        case Kit::March:
            hit(0, 36, v);
            hit(8, 36, v - 6);
            for (int k = 0; k < n16; ++k) {
                // Accent offsets for each sixteenth; key 38 sounds on the even sixteenths and on
                // every sixteenth from 12 onward.
                static const int roll[16] = {12, 0, -14, -18, 4, 0, -14, -10, 8, 0, -14, -18, 4, -10, -2, -6};
                if (k % 2 == 0 || k >= 12) hit(k, 38, v - 22 + roll[k]);
            }
            if (barInSection % 4 == 0) hit(0, 57, v - 6);
            break;
        case Kit::Lullaby:
            for (int k = 0; k < n16; k += 2) hit(k, 70, v - 44 + (k % 4 == 0 ? 6 : 0));
            if (barInSection % 2 == 0) hit(0, 81, v - 36);
            if (!quiet) hit(0, 35, v - 34);
            break;
        case Kit::Chinese:
            for (int k = 0; k < n16; k += 4) hit(k, k % 8 == 0 ? 76 : 77, v - 16);
            hit(0, 41, v - 4);
            if (barInSection % 2) { hit(10, 45, v - 14); hit(12, 41, v - 8); }
            if (!quiet) {
                hit(6, 54, v - 24);
                hit(14, 54, v - 24);
            }
            // The accent comes at the start of a step's first bar, or at sixteenth 12 of a fill
            // bar.
            if (sectionStart || fill) hit(fill ? 12 : 0, 52, v - 6);
            break;
        case Kit::Country:
            // Offbeat eighths sound 18 louder than the on-beat ones.
            for (int k = 0; k < n16; k += 2) hit(k, 38, v - 34 + (k % 4 == 2 ? 18 : 0));
            hit(0, 36, v - 4);
            hit(8, 36, v - 8);
            for (int k = 0; k < n16; k += 2) hit(k, 42, v - 30);
            break;
        case Kit::Six8:
            // 6/8: kick on one, a frame drum on four, shaker on every eighth.
            for (int k = 0; k < n16; k += 2) hit(k, 70, v - 34 + (k % 6 == 0 ? 8 : 0));
            hit(0, 36, v - 4);
            hit(6, 45, v - 12);
            hit(10, 47, v - 20);
            if (fill) { hit(8, 48, v - 10); hit(9, 47, v - 10); hit(10, 45, v - 8); hit(11, 41, v - 6); }
            break;
        }
    }
};

// ---------------------------------------------------------------- the tunes

const Prog kPopA{{1}, {6}, {4}, {5}, {1}, {6}, {4, 5}, {1}};
const Prog kCanonA{{1}, {5}, {6}, {3}, {4}, {1}, {2, 5}, {1}};
const Prog kFolkA{{1}, {4}, {1}, {5}, {1}, {4}, {5}, {1}};
const Prog kRiseA{{1}, {1}, {4}, {5}, {6}, {4}, {5}, {1}};
// Codes above 10 are seventh chords: 12 is the seventh chord on degree 2.
const Prog kJazzA{{11}, {16}, {12}, {15}, {13}, {16}, {12, 15}, {11}};
const Prog kWaltzA{{1}, {6}, {2}, {5}, {1}, {6}, {2, 5}, {1}};
const Prog kHymnA{{1}, {4}, {1}, {5}, {6}, {4}, {2, 5}, {1}};
const Prog kPopB{{4}, {5}, {3}, {6}, {4}, {5}, {4}, {5}};
const Prog kSoftB{{6}, {4}, {1}, {5}, {6}, {4}, {2}, {5}};
const Prog kWaltzB{{4}, {4}, {1}, {1}, {4}, {4}, {2}, {5}};
const Prog kJazzB{{14}, {14}, {13}, {16}, {12}, {12}, {15}, {15}};
const Prog kFolkB{{6}, {3}, {4}, {1}, {6}, {3}, {4}, {5}};
const Prog kChinaA{{1}, {6}, {1}, {5}, {4}, {1}, {5}, {1}};
const Prog kChinaB{{6}, {4}, {1}, {5}, {6}, {5}, {2}, {5}};
// In minor, code 7 is built on the raised seventh, and code 5 is a major triad (see Harmony).
const Prog kMinorA{{1}, {6}, {3}, {7}, {1}, {6}, {4, 5}, {1}};
const Prog kMinorA2{{1}, {4}, {7}, {3}, {6}, {4}, {5}, {1}};
const Prog kMinorB{{6}, {7}, {3}, {6}, {4}, {7}, {4}, {5}};
const Prog kMinorB2{{4}, {1}, {4}, {5}, {6}, {3}, {4}, {5}};

// Built once, on the first call; list order sets the file numbers in writeTunes. Fields follow
// Tune's declaration order, and only the last entry sets jingle.
const std::vector<Tune>& tunes() {
    static const std::vector<Tune> list{
        {"晨光", 60, false, false, 4, 4, 80, false, 0, 42, 0, 48, 32, Acc::Arp, Bass::Root, Kit::Ballad, kPopA, kPopB, 0.35, 2, 101},
        {"童年圆舞曲", 65, false, false, 3, 4, 156, false, 10, 71, 0, 49, 45, Acc::Waltz, Bass::Waltz, Kit::Waltz, kWaltzA, kWaltzB, 0.5, 0, 202},
        {"海边漫步", 62, false, false, 4, 4, 116, false, 73, 11, 24, 89, 32, Acc::Bossa, Bass::Bossa, Kit::Bossa, kJazzA, kSoftB, 0.55, 0, 303},
        {"婚礼花语", 58, false, false, 4, 4, 88, false, 60, 56, 19, 48, 43, Acc::Block, Bass::RootFifth, Kit::Hymn, kHymnA, kPopB, 0.3, 0, 404},
        {"茉莉清风", 64, false, true, 4, 4, 76, false, 73, 107, 107, 49, 32, Acc::Guzheng, Bass::Root, Kit::Chinese, kChinaA, kChinaB, 0.45, 0, 505},
        {"生日派对", 62, false, false, 4, 4, 124, false, 56, 61, 4, -1, 33, Acc::Stabs, Bass::Pop8, Kit::Pop, kPopA, kSoftB, 0.7, 1, 606},
        {"雪花飘飘", 67, false, false, 3, 4, 132, false, 8, 73, 46, 48, 45, Acc::Harp, Bass::Waltz, Kit::Waltz, kWaltzA, kWaltzB, 0.55, 0, 707},
        {"午后咖啡", 65, false, false, 4, 4, 112, true, 11, 65, 0, -1, 32, Acc::Swing, Bass::Walking, Kit::Swing, kJazzA, kJazzB, 0.6, 0, 808},
        {"田园牧歌", 62, false, false, 6, 8, 132, false, 40, 78, 25, 21, 32, Acc::Strum, Bass::Six8, Kit::Six8, kFolkA, kFolkB, 0.6, 0, 909},
        {"星空摇篮曲", 63, false, false, 3, 4, 84, false, 73, 42, 46, 49, 35, Acc::Harp, Bass::Waltz, Kit::Lullaby, kWaltzA, kWaltzB, 0.3, 0, 1010},
        {"青春校园", 64, false, false, 4, 4, 136, false, 27, 48, 25, 4, 34, Acc::Strum, Bass::Pop8, Kit::Rock, kCanonA, kPopB, 0.65, 2, 1111},
        {"春节喜洋洋", 60, false, true, 4, 4, 132, false, 72, 107, 45, 48, 32, Acc::Pizz, Bass::March, Kit::Chinese, kChinaA, kChinaB, 0.7, 0, 1212},
        {"回忆", 69, true, false, 4, 4, 72, false, 40, 42, 0, 49, 32, Acc::Arp, Bass::Root, Kit::Ballad, kMinorA, kMinorB, 0.35, 0, 1313},
        {"阳光旅途", 67, false, false, 4, 4, 118, false, 22, 105, 25, -1, 32, Acc::Strum, Bass::Country, Kit::Country, kFolkA, kWaltzB, 0.6, 0, 1414},
        {"梦幻花园", 63, false, false, 4, 4, 92, false, 79, 108, 4, 88, 35, Acc::Alberti, Bass::RootFifth, Kit::Lullaby, kCanonA, kSoftB, 0.45, 0, 1515},
        {"感恩的心境", 65, false, false, 4, 4, 76, false, 68, 48, 0, 52, 32, Acc::Block, Bass::RootFifth, Kit::Hymn, kHymnA, kPopB, 0.35, 0, 1616},
        {"吉祥如意", 62, true, true, 4, 4, 100, false, 107, 77, 45, 49, 32, Acc::Pizz, Bass::RootFifth, Kit::Chinese, kMinorA2, kMinorB2, 0.5, 0, 1717},
        {"辉煌时刻", 62, false, false, 4, 4, 96, false, 60, 56, 61, 48, 43, Acc::Block, Bass::March, Kit::March, kRiseA, kPopB, 0.4, 2, 1818},
        {"圣诞钟声", 57, false, false, 4, 4, 138, true, 71, 9, 0, -1, 32, Acc::Swing, Bass::Walking, Kit::Swing, kPopA, kSoftB, 0.6, 0, 1919, true},
    };
    return list;
}

enum class Role { Intro, A, B, Interlude, Outro };

// One block of the form: its role, its length in bars, its transposition in semitones and a
// velocity scale.
struct Step {
    Role role;
    int bars;
    int transpose;
    double dyn;
    int variant;  // 0 plain, 1 counter harmony, 2 doubled melody
};

std::vector<Step> plan(const Tune& t, double barSec) {
    std::vector<std::vector<Step>> options;
    int L = t.lift;
    options.push_back({{Role::Intro, 4, 0, 0.75, 0}, {Role::A, 8, 0, 0.85, 0}, {Role::A, 8, 0, 0.9, 1},
                       {Role::B, 8, 0, 1.0, 0}, {Role::A, 8, 0, 1.0, 2}, {Role::Outro, 2, 0, 0.85, 0}});
    options.push_back({{Role::Intro, 4, 0, 0.75, 0}, {Role::A, 8, 0, 0.85, 0}, {Role::A, 8, 0, 0.9, 1},
                       {Role::B, 8, 0, 1.0, 0}, {Role::A, 8, 0, 1.0, 2}, {Role::Interlude, 4, 0, 0.8, 0},
                       {Role::B, 8, L, 1.0, 1}, {Role::A, 8, L, 1.05, 2}, {Role::Outro, 2, L, 0.85, 0}});
    options.push_back({{Role::Intro, 4, 0, 0.75, 0}, {Role::A, 8, 0, 0.85, 0}, {Role::A, 8, 0, 0.9, 1},
                       {Role::B, 8, 0, 1.0, 0}, {Role::A, 8, 0, 1.0, 2}, {Role::Interlude, 4, 0, 0.8, 0},
                       {Role::A, 8, 0, 0.9, 1}, {Role::B, 8, L, 1.0, 0}, {Role::A, 8, L, 1.05, 2},
                       {Role::Outro, 2, L, 0.85, 0}});
    options.push_back({{Role::Intro, 4, 0, 0.75, 0}, {Role::A, 8, 0, 0.85, 0}, {Role::A, 8, 0, 0.9, 1},
                       {Role::B, 8, 0, 1.0, 0}, {Role::A, 8, 0, 1.0, 2}, {Role::Interlude, 4, 0, 0.8, 0},
                       {Role::B, 8, 0, 1.0, 1}, {Role::A, 8, 0, 1.0, 2}, {Role::Interlude, 4, 0, 0.8, 0},
                       {Role::B, 8, L, 1.0, 0}, {Role::A, 8, L, 1.05, 2}, {Role::Outro, 2, L, 0.85, 0}});
    // Picks the form closest to 125 seconds. Forms under 75 or over 165 seconds carry a 1000
    // penalty, so they win only when every form is penalised. At 4/4 and 80 bpm a bar is 3 s: 38
    // bars give 114 s, while 58, 66 and 78 bars all exceed 165, so the first form wins. At 3/4 and
    // 156 bpm a bar is about 1.15 s, and the 78-bar form, about 90 s, wins.
    const double goal = 125;
    size_t best = 0;
    double bestD = 1e9;
    for (size_t i = 0; i < options.size(); ++i) {
        int bars = 0;
        for (auto& s : options[i]) bars += s.bars;
        double sec = bars * barSec;
        double d = std::abs(sec - goal) + (sec < 75 || sec > 165 ? 1000 : 0);
        // Strict comparison, so ties keep the earlier form.
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return options[best];
}

// Sharps of the major key on each tonic pitch class, negative for flats; minor reads its relative
// major three semitones up, so A minor gives 0.
int keySharps(int tonicPc, bool minor) {
    static const int major[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
    int pc = minor ? (tonicPc + 3) % 12 : tonicPc;
    return major[pc];
}

std::vector<midi::Track> compose(const Tune& t) {
    // barU is 8 for 4/4, 6 for 3/4 and 6 for 6/8.
    const bool compound = t.den == 8;
    const int barU = compound ? t.num : t.num * 2;
    Context c{t, Harmony{t.minor}, MelodyScale{}, barU, compound};
    // The melody scale has five classes when pentatonic and seven otherwise; the harmony always
    // uses the seven-note scale.
    if (t.pentatonic) c.ms.pcs = t.minor ? std::vector<int>{0, 3, 5, 7, 10} : std::vector<int>{0, 2, 4, 7, 9};
    else c.ms.pcs = t.minor ? std::vector<int>{0, 2, 3, 5, 7, 8, 10} : std::vector<int>{0, 2, 4, 5, 7, 9, 11};

    // A is composed before B from one generator, so both melodies depend on this order of calls.
    Rng rng(t.seed);
    const int n = int(c.ms.pcs.size());
    // Centre step n / 2 lies mid-octave. B sits two steps higher, is a little busier (capped at 1)
    // and ends on the dominant.
    Section A = period(c, rng, t.progA, t.busy, n / 2, false);
    Section B = period(c, rng, t.progB, std::min(1.0, t.busy + 0.15), n / 2 + 2, true);

    // The arranger copies c, which still refers to t.
    Arranger ar(t, c);
    // Channels 0-4 carry the pitched parts and 9 the drums; the pad is added only when it has a
    // program.
    ar.addPart("melody", 0, t.melody, 108, 64, 72, 20);
    ar.addPart("counter", 1, t.counter, 86, 40, 80, 30);
    ar.addPart("chords", 2, t.chords, 80, 88, 70, 25);
    if (t.pad >= 0) ar.addPart("pad", 3, t.pad, 62, 50, 90, 40);
    ar.addPart("bass", 4, t.bass, 100, 64, 40, 10);
    ar.addPart("drums", 9, -1, 88, 64, 50, 0);

    const double quarterSec = 60.0 / t.bpm;
    // Eighths per bar times half a quarter's length: 4/4 at 80 bpm gives 8 * 0.5 * 0.75 = 3 s.
    const double barSec = barU * 0.5 * quarterSec;
    auto steps = plan(t, barSec);

    // The first track carries only meta events, all at tick 0: a text event with the title, then
    // meter, key and tempo.
    midi::Track conductor("Kelvo");
    conductor.meta(0, 0x01, std::string("Kelvo ") + t.title);
    conductor.timeSignature(0, t.num, t.den);
    conductor.keySignature(0, keySharps(t.tonic % 12, t.minor), t.minor);
    conductor.tempo(0, t.bpm);

    // The tick at which the current step starts.
    int64_t at = 0;
    for (size_t si = 0; si < steps.size(); ++si) {
        const Step& st = steps[si];
        const Prog& prog = (st.role == Role::B) ? t.progB : t.progA;
        // Intros, interludes and outros have no melody section and use progA.
        const Section* sec = st.role == Role::A ? &A : st.role == Role::B ? &B : nullptr;
        const int tr = st.transpose;
        const int melodyTonic = t.tonic + tr;
        // A new key signature is written when the transposition changes to a nonzero value.
        if (tr && si > 0 && steps[si - 1].transpose != tr)
            conductor.keySignature(at, keySharps((t.tonic + tr) % 12, t.minor), t.minor);
        // Melody and its companions.
        if (sec) {
            for (size_t k = 0; k < sec->notes.size(); ++k) {
                const MNote& m = sec->notes[k];
                int64_t tk = at + int64_t(m.at) * U;
                int64_t len = int64_t(m.len) * U;
                // A note that ends the section or stops on a four-bar boundary gets half an eighth
                // of breath; other notes are shortened by 25 ticks.
                bool phraseEnd = (k + 1 == sec->notes.size()) || (m.at + m.len) % (4 * barU) == 0;
                int64_t dur = phraseEnd ? len - U / 2 : len - 25;
                // For these melody programs the note keeps its full written length.
                if (t.melody == 45 || t.melody == 107 || t.melody == 108 || t.melody == 11) dur = std::max<int64_t>(dur, len);
                int pitch = c.ms.pitch(melodyTonic, m.step);
                int u = m.at % barU;
                // Accents on the strong beats and a swell towards the middle of each phrase.
                double inPhrase = double(m.at % (4 * barU)) / (4 * barU);
                // At a phrase start on a downbeat with dyn 0.85: (72 + 10 + 0) * 0.85 = 69.7,
                // truncated to 69, then ±4 jitter.
                int vel = int((72 + (strength(c, u) == 2 ? 10 : strength(c, u) == 1 ? 4 : 0) +
                               8 * std::sin(M_PI * inPhrase)) * st.dyn) + ar.rng.jitter(4);
                ar.note("melody", tk, dur, pitch, vel);
                if (st.variant == 1) {
                    // A third below in the scale, a sixth where the third would clash with the chord.
                    int code = chordAt(prog, m.at / barU, u, barU);
                    // A third below is two steps in a seven-note scale and one in the pentatonic;
                    // the fallback sixth is five or three steps.
                    int h = m.step - (n == 7 ? 2 : 1);
                    if (!isChordTone(c, h, code) && strength(c, u) == 2) h = m.step - (n == 7 ? 5 : 3);
                    ar.note("counter", tk, dur, c.ms.pitch(melodyTonic, h), vel - 16);
                } else if (st.variant == 2) {
                    static const int low[] = {32, 33, 34, 35, 42, 43, 57, 58, 60};
                    // Counter programs in this list double the melody an octave below; others
                    // double it an octave above unless that would go past 88.
                    bool deep = std::find(std::begin(low), std::end(low), t.counter) != std::end(low);
                    int oct = (!deep && pitch + 12 <= 88) ? 12 : -12;
                    ar.note("counter", tk, dur, pitch + oct, vel - 20);
                }
            }
        } else if (st.role == Role::Interlude || st.role == Role::Intro) {
            // The counter-voice recalls the opening motif over the accompaniment.
            int startBar = st.role == Role::Intro ? 4 : 0;
            for (auto& m : A.notes) {
                int bar = m.at / barU;
                // Only bars [startBar, startBar + bars) of section A, counted from 0, are quoted,
                // shifted to the start of this step. The intro quotes bars 4-7 and drops the first
                // two of them, so the counter enters in its third bar.
                if (bar < startBar || bar >= startBar + st.bars) continue;
                int64_t tk = at + int64_t(m.at - startBar * barU) * U;
                if (st.role == Role::Intro && bar - startBar < 2) continue;
                ar.note("counter", tk, int64_t(m.len) * U - 30, c.ms.pitch(melodyTonic, m.step),
                        int(68 * st.dyn) + ar.rng.jitter(4));
            }
        }
        // Harmony, bass, pad, drums.
        for (int b = 0; b < st.bars; ++b) {
            // The intro follows bars 4-7 of progA and the outro bar 7, counted from 0; other steps
            // follow their own bar index.
            int bar = (st.role == Role::Intro) ? b + 4 : (st.role == Role::Outro ? 7 : b);
            int64_t bar0 = at + int64_t(b) * ar.barTicks;
            const Bar& chords = prog[size_t(bar % 8)];
            for (size_t ci = 0; ci < chords.size(); ++ci) {
                // In the outro, bar 7's chords are replaced: the first bar plays degree 4 (5 for
                // any second chord in the bar), and later bars play the tonic.
                int code = st.role == Role::Outro ? (b == 0 ? (ci == 0 ? 4 : 5) : 1) : chords[ci];
                // The next chord is the following one in the bar, or the first chord of the next
                // bar, wrapping at 8.
                int nextCode = (ci + 1 < chords.size()) ? chords[ci + 1] : prog[size_t((bar + 1) % 8)][0];
                int64_t part0 = bar0 + int64_t(ci) * ar.barTicks / int64_t(chords.size());
                // Only one-chord bars get the tune's accompaniment and bass styles; two-chord bars
                // fall back to half-bar blocks and roots.
                if (chords.size() == 1) {
                    // The outro's final bar holds a tonic chord, bass note and melody note, plus
                    // two drum hits, at fixed velocities. continue skips the pad block below,
                    // since this branch adds its own held pad chord.
                    if (st.role == Role::Outro && b == st.bars - 1) {
                        // Final chord, held.
                        auto v = ar.voicing(1, tr, 52, 72);
                        for (int p : v) ar.note("chords", bar0, ar.barTicks, p, 70);
                        ar.note("bass", bar0, ar.barTicks, ar.bassPitch(1, tr), 80);
                        ar.note("melody", bar0, ar.barTicks, c.ms.pitch(melodyTonic, 0), 72);
                        ar.note("drums", bar0, S, 49, 70);
                        ar.note("drums", bar0, S, 36, 76);
                        if (t.pad >= 0)
                            for (int p : v) ar.note("pad", bar0, ar.barTicks, p + 12, 50);
                        continue;
                    }
                    ar.accompany("chords", bar0, code, nextCode, tr, st.dyn, 1, b);
                    ar.bassLine(bar0, code, nextCode, tr, st.dyn, b);
                } else {
                    // Two chords in the bar: half-bar block harmony and roots.
                    auto v = ar.voicing(code, tr, 52, 70);
                    int64_t half = ar.barTicks / int64_t(chords.size());
                    for (int p : v) ar.note("chords", part0, half - 30, p, int(60 * st.dyn));
                    ar.note("bass", part0, half - 30, ar.bassPitch(code, tr), int(80 * st.dyn));
                }
                if (t.pad >= 0 && st.role != Role::Intro) {
                    // The pad's higher voicing must not become the reference for the chord part's
                    // next voicing, so the memory is restored afterwards.
                    auto save = ar.lastVoicing;
                    auto v = ar.voicing(code, tr, 60, 79);
                    ar.lastVoicing = save;
                    int64_t len = ar.barTicks / int64_t(chords.size());
                    for (int p : v) ar.note("pad", part0, len - 10, p, int(46 * st.dyn));
                }
            }
            // The first two intro bars leave out the drum layers that depend on quiet, and they
            // never get a fill.
            bool quiet = st.role == Role::Intro && b < 2;
            // No groove under the held final chord.
            if (!(st.role == Role::Outro && b == st.bars - 1))
                ar.drums(bar0, b, st.bars, st.dyn, b == 0 && st.role != Role::Intro, quiet);
        }
        at += int64_t(st.bars) * ar.barTicks;
    }
    // A gentle ritardando over the last two bars, then the held chord.
    int64_t ritStart = at - 3 * ar.barTicks;
    for (int k = 0; k < 8; ++k) conductor.tempo(ritStart + k * ar.barTicks / 4, t.bpm * (1.0 - 0.05 * (k + 1)));

    // Conductor first, then the parts in a fixed order rather than the map's alphabetical one; a
    // missing pad is skipped.
    std::vector<midi::Track> tracks{conductor};
    for (const char* name : {"melody", "counter", "chords", "pad", "bass", "drums"}) {
        auto it = ar.parts.find(name);
        if (it != ar.parts.end()) tracks.push_back(it->second.track);
    }
    return tracks;
}

}  // namespace

bool writeTunes(const std::string& dir) {
    bool ok = true;
    const auto& list = tunes();
    for (size_t i = 0; i < list.size(); ++i) {
        auto tracks = compose(list[i]);
        // ok comes last so that every file is attempted even after a failure; the result is false
        // if any write failed.
        ok = writeFile(dir + "/" + std::to_string(i + 1) + ".mid", tracks) && ok;
    }
    return ok;
}

}  // namespace midi
