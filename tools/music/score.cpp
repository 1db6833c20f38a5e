#include "music/score.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "music/instruments.h"
#include "music/plan.h"

namespace music {
namespace {

enum Channel : int {
    kChKick,
    kChSnare,
    kChHat,
    kChPerc,  // cymbals and hits
    kChBass,
    kChPad1,
    kChPad2,
    kChPad3,
    kChLead,
    kChEcho,  // the lead or the arpeggio again, later, quieter and to the other side
    kChArp,
    kChBell,
    kChFill,  // claps, toms, pick-ups
    kChFx,    // risers and the boom
    kChSpeed,
    kChSync,  // nothing but the W commands the show counts
    kChannelCount
};

// The whole mix is scaled by this before levels are written (and clipped to the volume
// column's 64): it sets the loudness of the piece as the show renders it, while the levels
// below keep the balance.
constexpr double kMasterGain = 1.26;

// Mix levels (0-64) of each part before accents.
constexpr int kKickLevel = 62, kSnareLevel = 58, kClapLevel = 54, kHatLevel = 36, kCrashLevel = 40,
              kRideLevel = 24, kTomLevel = 46, kBassLevel = 54, kPadLevel = 42, kLeadLevel = 54,
              kEchoLevel = 26, kArpLevel = 38, kBellLevel = 42;

// ---------------------------------------------------------------------------------------------
// Harmony: A minor. Pad voicings move by step between neighbouring chords; the arpeggio tones
// sit an octave above.

struct Chord {
    int root;    // semitone 0-11
    int pad[3];  // notes
    int arp[4];
};

const Chord kAm{9, {46, 49, 53}, {58, 61, 65, 70}};
const Chord kF{5, {46, 49, 54}, {54, 58, 61, 66}};
const Chord kC{0, {44, 49, 53}, {53, 56, 61, 65}};
const Chord kG{7, {44, 48, 51}, {51, 56, 60, 63}};
const Chord kE{4, {45, 48, 53}, {53, 57, 60, 65}};
const Chord kDm{2, {46, 51, 54}, {51, 54, 58, 63}};
const Chord kFmaj7{5, {46, 49, 53}, {54, 58, 61, 65}};
const Chord kEm7{4, {44, 48, 51}, {53, 56, 60, 63}};

using Progression = std::vector<Chord>;
const Progression kMain{kAm, kF, kC, kG};
const Progression kDark{kAm, kAm, kF, kE};
const Progression kCalm{kFmaj7, kG, kEm7, kAm};

// Bass notes stay between E1 and D#2.
int bassNote(const Chord& c, int offset) {
    const int root = c.root >= 4 ? xm::noteOf(1, c.root) : xm::noteOf(2, c.root);
    return root + offset;
}

// The main theme: four bars over Am F C G, then the same with a closing last bar.
const char* const kTheme =
    "E5:3 E5:3 D5:2 C5:4 D5:2 E5:2 | F5:3 E5:3 C5:2 A4:6 C5:2 | "
    "G5:3 E5:3 C5:2 E5:4 D5:2 C5:2 | D5:3 B4:3 G4:2 B4:4 D5:4";
const char* const kThemeEnd =
    "E5:3 E5:3 D5:2 C5:4 D5:2 E5:2 | F5:3 E5:3 C5:2 A4:6 C5:2 | "
    "G5:3 E5:3 C5:2 E5:4 D5:2 C5:2 | D5:6 E5:2 B4:6 -:2";
// The theme slowed down, for the bell in the quiet sections.
const char* const kThemeSlow = "A4:8 C5:4 E5:4 | F5:8 E5:4 C5:4 | E5:8 G5:4 E5:4 | D5:12 B4:4";

// ---------------------------------------------------------------------------------------------

struct Grid {
    int rows;
    std::vector<xm::Cell> cells;
    explicit Grid(int r) : rows(r), cells(size_t(r) * kChannelCount) {}
    xm::Cell& at(int row, int ch) { return cells[size_t(row) * kChannelCount + size_t(ch)]; }
};

// `trim` scales a whole section after the master gain, to keep its peaks in bounds.
uint8_t volumeColumn(int level, double trim) {
    const double v = std::clamp(level * kMasterGain, 0.0, 64.0) * trim;
    return uint8_t(0x10 + std::clamp(int(std::lround(v)), 0, 64));
}

// Parses "E5:3 -:2 | G#4:4" into (row, note, length) steps; '-' is a rest, '|' marks a bar.
struct Step {
    int row, note, length;
};

std::vector<Step> parseMelody(const char* text) {
    std::vector<Step> steps;
    int row = 0;
    const char* p = text;
    while (*p) {
        if (*p == ' ' || *p == '|') {
            ++p;
            continue;
        }
        int note = 0;
        if (*p == '-') {
            ++p;
        } else {
            static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
            int semitone = kSemitone[*p - 'A'];
            ++p;
            if (*p == '#') ++semitone, ++p;
            if (*p == 'b') --semitone, ++p;
            const int octave = *p++ - '0';
            note = xm::noteOf(octave, semitone);
        }
        ++p;  // ':'
        int length = 0;
        while (*p >= '0' && *p <= '9') length = length * 10 + (*p++ - '0');
        steps.push_back({row, note, length});
        row += length;
    }
    return steps;
}

// Writes into one section of the grid; rows are counted from the section's first row and
// anything outside the section is dropped, so parts may run over its end freely.
struct Part {
    Grid& grid;
    int start, rows;
    double trim = 1.0;

    bool inside(int r) const { return r >= 0 && r < rows; }
    const Chord& chordAt(const Progression& p, int r) const {
        return p[size_t(r / kRowsPerBar) % p.size()];
    }

    void note(int r, int ch, int n, int instrument, int level) {
        if (!inside(r)) return;
        xm::Cell& c = grid.at(start + r, ch);
        c.note = uint8_t(n);
        c.instrument = uint8_t(instrument);
        c.volume = volumeColumn(level, trim);
    }
    void off(int r, int ch) {
        if (!inside(r)) return;
        xm::Cell& c = grid.at(start + r, ch);
        c = xm::Cell{};
        c.note = xm::kKeyOff;
    }
    void effect(int r, int ch, uint8_t fx, uint8_t param) {
        if (!inside(r)) return;
        xm::Cell& c = grid.at(start + r, ch);
        c.effect = fx;
        c.param = param;
    }
    void hit(int r, int ch, int instrument, int level) {
        note(r, ch, xm::noteOf(4, 0), instrument, level);
    }
    void sync(int r) { effect(r, kChSync, xm::kFxSync, 0); }  // numbered once all are placed

    // A drum line from a pattern repeated over [from, to): '.' rest, 'o' soft, 'x' normal,
    // 'X' accent.
    void drums(int ch, int instrument, const char* pattern, int level, int from, int to) {
        const int n = int(std::strlen(pattern));
        for (int r = from; r < to; ++r) {
            const char c = pattern[(r - from) % n];
            const int v = c == 'X' ? level : c == 'x' ? level * 3 / 4 : c == 'o' ? level / 2 : -1;
            if (v >= 0) hit(r, ch, instrument, v);
        }
    }

    // Three pad voices, a chord per bar, spread across the stereo field.
    void pads(const Progression& p, int level, int from, int to) {
        static const uint8_t kPan[3] = {0x20, 0xE0, 0x80};
        for (int r = from; r < to; r += kRowsPerBar) {
            const Chord& c = chordAt(p, r);
            for (int v = 0; v < 3; ++v) {
                note(r, kChPad1 + v, c.pad[v], kPad, level);
                effect(r, kChPad1 + v, xm::kFxPanning, kPan[v]);
            }
        }
    }
    void padsOff(int r) {
        for (int v = 0; v < 3; ++v) off(r, kChPad1 + v);
    }

    // Bass line per bar: 'R' root, 'O' octave up, 'F' fifth, 'm' minor seventh below the octave,
    // '^' release, '.' hold.
    void bass(const Progression& p, const char* pattern, int level, int from, int to) {
        const int n = int(std::strlen(pattern));
        for (int r = from; r < to; ++r) {
            const char c = pattern[(r - from) % n];
            const Chord& chord = chordAt(p, r);
            const int offset = c == 'R' ? 0 : c == 'O' ? 12 : c == 'F' ? 7 : c == 'm' ? 10 : -1;
            if (offset >= 0)
                note(r, kChBass, bassNote(chord, offset), kBass, level - (c == 'R' ? 0 : 6));
            if (c == '^') off(r, kChBass);
        }
    }

    // Arpeggio: digits 0-3 pick the chord's arpeggio tones, 4-7 the same an octave up.
    void arp(const Progression& p, const char* pattern, int ch, int instrument, int level, int from,
             int to, int pan = -1) {
        const int n = int(std::strlen(pattern));
        for (int r = from; r < to; ++r) {
            const char c = pattern[(r - from) % n];
            if (c < '0' || c > '7') continue;
            const Chord& chord = chordAt(p, r);
            const int tone = chord.arp[(c - '0') & 3] + ((c - '0') >= 4 ? 12 : 0);
            note(r, ch, tone, instrument, level);
            if (pan >= 0) effect(r, ch, xm::kFxPanning, uint8_t(pan));
        }
    }

    // A melody from its notation; `octave` shifts it, and an echo may follow `delay` rows later
    // on the echo channel.
    void melody(const char* text, int ch, int instrument, int level, int from, int octave = 0,
                int echoDelay = 0, int echoLevel = 0) {
        for (const Step& s : parseMelody(text)) {
            const int r = from + s.row;
            if (s.note == 0) {
                off(r, ch);
                if (echoDelay) off(r + echoDelay, kChEcho);
                continue;
            }
            note(r, ch, s.note + 12 * octave, instrument, level);
            if (echoDelay) {
                note(r + echoDelay, kChEcho, s.note + 12 * octave, instrument, echoLevel);
                effect(r + echoDelay, kChEcho, xm::kFxPanning, 0xC8);
            }
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The sections, one per timeline entry.

// Order 0: two bars in which the show measures the tempo; a swell that counts the music in.
void countIn(Part p) {
    p.effect(0, kChSpeed, xm::kFxSpeed, kTicksPerRow);
    p.effect(0, kChFill, xm::kFxSpeed, kBpm);
    p.note(0, kChFx, xm::noteOf(4, 0), kRiser, 40);
    p.pads(Progression{kAm}, 20, 0, 16);
    p.note(0, kChBell, xm::noteOf(4, 9), kBell, 26);
    p.note(16, kChBell, xm::noteOf(5, 4), kBell, 22);
    p.drums(kChHat, kHatClosed, "o...", kHatLevel, 16, 32);
    p.hit(30, kChSnare, kSnare, 20);
    p.hit(31, kChSnare, kSnare, 28);
}

// Entry 1, a room at night: pads and a bell, the beat gathering bar by bar; the first sync
// event is a hit two beats before the face appears.
void room(Part p, int anchorRow) {
    p.pads(kMain, kPadLevel + 8, 0, 256);
    p.melody(kThemeSlow, kChBell, kBell, kBellLevel, 0);
    p.arp(kMain, "0.1.2.1.3.2.1.2.", kChArp, kPluck, 20, 64, 128);
    p.drums(kChHat, kHatClosed, "..o.", kHatLevel, 64, 128);

    p.drums(kChKick, kKick, "X.........x.....", 52, 128, 256);
    p.bass(kMain, "R.......R.....O.", kBassLevel - 6, 128, 256);
    p.drums(kChHat, kHatClosed, "..x.", kHatLevel, 128, 256);
    p.arp(kMain, "0121312101213121", kChArp, kPluck, 22, 128, 256);
    p.drums(kChSnare, kSnare, "........x.......", 40, 192, 256);

    // The full band enters: a touch lower, so that everything together keeps its headroom.
    p.trim = 0.9;
    p.pads(kMain, kPadLevel, 256, p.rows);
    p.arp(kMain, "0121312101213121", kChArp, kPluck, 22, 256, 320);

    p.drums(kChKick, kKick, "X...", kKickLevel - 6, 256, 320);
    p.drums(kChSnare, kSnare, "....x...", kSnareLevel - 8, 256, 320);
    p.drums(kChHat, kHatClosed, "oxox", kHatLevel, 256, 320);
    p.bass(kMain, "..R...R...R...O.", kBassLevel - 4, 256, 320);
    p.melody(kTheme, kChLead, kLead, kLeadLevel - 8, 256, 0, 3, kEchoLevel - 4);

    // Last bar: a snare run up to the hit.
    p.hit(320, kChKick, kKick, kKickLevel - 6);
    p.hit(324, kChKick, kKick, kKickLevel - 6);
    for (int i = 0; i < 8; ++i) p.hit(320 + i, kChSnare, kSnare, 26 + i * 4);
    p.off(320, kChLead);
    const int hitRow = anchorRow - p.start;
    p.hit(hitRow, kChPerc, kCrash, kCrashLevel);
    p.hit(hitRow, kChKick, kKick, kKickLevel);
    p.note(hitRow, kChBass, bassNote(kAm, 0), kBass, kBassLevel);
    p.off(hitRow + 4, kChBass);
    p.sync(hitRow);
}

// Entry 2, a face surfacing from the dark: no beat, the slow theme on the bell over rippling
// plucks.
void face(Part p) {
    const Progression prog{kFmaj7, kG, kEm7, kAm, kE};
    p.hit(0, kChPerc, kCrash, 22);
    p.pads(prog, kPadLevel + 10, 0, p.rows);
    p.bass(prog, "R...............", kBassLevel - 6, 0, p.rows);
    p.melody("C5:6 A4:2 E5:8 | D5:6 B4:2 G5:8 | E5:4 D5:4 B4:8 | C5:6 B4:2 A4:8 | B4:4 G#4:4 E4:8",
             kChBell, kBell, kBellLevel, 0);
    p.arp(prog, "0.1.2.3.2.1.0.1.", kChArp, kPluck, 20, 0, p.rows, 0x38);
    p.arp(prog, "0.1.2.3.2.1.0.1.", kChEcho, kPluck, 10, 3, p.rows, 0xC8);
    p.drums(kChPerc, kRide, "x...", 12, 32, p.rows);
}

// Entry 3, flares drifting at dusk: a half-time beat and the bass come in.
void flares(Part p) {
    const Progression prog{kAm, kF, kC, kG, kF, kE};
    p.hit(0, kChPerc, kCrash, 28);
    p.pads(prog, kPadLevel, 0, p.rows);
    p.drums(kChKick, kKick, "X.........X.....", 54, 0, p.rows);
    p.drums(kChSnare, kSnare, "........X.......", 46, 0, p.rows);
    p.drums(kChHat, kHatClosed, "o.x.", kHatLevel, 0, p.rows);
    p.bass(prog, "R.....R...R...O.", kBassLevel - 2, 0, p.rows);
    p.arp(prog, "0121312101213121", kChArp, kPluck, 26, 0, p.rows);
    p.arp(prog, "3...............", kChBell, kBell, 24, 0, p.rows);
    p.hit(p.rows - 4, kChSnare, kSnare, 36);
    p.hit(p.rows - 2, kChSnare, kSnare, 44);
}

// Entry 4, contour ripples opening into the cave: the build. The second sync event is a hit
// ten rows before the cave; six more follow on a snare run, each uncovering a grey level of
// the cave's mask.
void contours(Part p, int anchorRow) {
    const Progression prog{kAm, kF, kC, kG, kAm, kF, kDm, kE, kE, kE};
    p.pads(prog, kPadLevel, 0, p.rows);
    p.drums(kChKick, kKick, "X.........X.....", 54, 0, 64);
    p.drums(kChSnare, kSnare, "........X.......", 46, 0, 64);
    p.drums(kChHat, kHatClosed, "o.x.", kHatLevel, 0, 64);
    p.bass(prog, "R.....R...R...O.", kBassLevel - 2, 0, 64);
    p.arp(prog, "0121312101213121", kChArp, kPluck, 26, 0, 128);

    p.drums(kChKick, kKick, "X...", kKickLevel - 4, 64, 140);
    p.drums(kChSnare, kSnare, "....X...", kSnareLevel - 6, 64, 128);
    p.drums(kChHat, kHatClosed, "oxxx", kHatLevel, 64, 128);
    p.bass(prog, "..R...R...R...O.", kBassLevel, 64, 128);
    p.note(122, kChFx, xm::noteOf(4, 0), kRiser, 48);

    p.trim = 0.92;  // the build stacks everything up; keep its peaks in bounds
    for (int i = 0; i < 7; ++i) p.hit(128 + 2 * i, kChSnare, kSnare, 30 + 4 * i);
    p.bass(prog, "R.R.R.R.R.R.R.", kBassLevel - 4, 128, 142);

    const int hitRow = anchorRow - p.start;
    p.hit(hitRow, kChPerc, kCrash, kCrashLevel);
    p.hit(hitRow, kChKick, kKick, kKickLevel);
    p.note(hitRow, kChBass, bassNote(kE, 0), kBass, kBassLevel);
    p.off(hitRow + 2, kChBass);
    p.sync(hitRow);
    // The reveal: a run that quickens toward the cave, one sync event per grey level.
    const int reveal[6] = {2, 4, 6, 7, 8, 9};
    const int tomNote[6] = {0, 0, 61, 56, 53, 49};
    for (int i = 0; i < 6; ++i) {
        const int r = hitRow + reveal[i];
        p.hit(r, kChSnare, kSnare, 36 + 5 * i);
        if (tomNote[i]) p.note(r, kChFill, tomNote[i], kTom, kTomLevel);
        p.sync(r);
    }
}

// Entry 5, the cave: the drop. A boom, the full beat, a dark rolling bass and the lead motif
// echoing off the walls.
void cave(Part p) {
    p.note(0, kChFx, xm::noteOf(4, 0), kBoom, 44);
    p.hit(0, kChPerc, kCrash, kCrashLevel + 4);
    p.pads(kDark, kPadLevel - 4, 0, p.rows);
    p.drums(kChKick, kKick, "X...", kKickLevel, 0, 240);
    p.drums(kChSnare, kClap, "....X...", kClapLevel, 0, 240);
    p.drums(kChHat, kHatClosed, "xoxo", kHatLevel, 0, 64);
    p.drums(kChHat, kHatClosed, "x.xo", kHatLevel, 64, 240);
    p.drums(kChHat, kHatOpen, "..X.", kHatLevel, 64, 240);
    p.bass(kDark, "R..R..R.R..R..O.", kBassLevel, 0, 240);
    p.melody(
        "A4:3 C5:3 E5:2 D5:4 C5:2 B4:2 | A4:8 -:4 E4:4 | F4:3 A4:3 C5:2 B4:4 A4:2 G#4:2 | "
        "B4:8 -:8 | A4:3 C5:3 E5:2 D5:4 C5:2 B4:2 | A4:8 -:4 E5:4 | F5:3 E5:3 C5:2 D5:4 C5:2 "
        "B4:2 | G#4:8 -:8",
        kChLead, kLead, kLeadLevel - 4, 64, 0, 3, kEchoLevel);
    p.arp(kDark, "0.0.1.0.2.0.1.0.", kChArp, kPluck, 24, 128, 240);
    p.hit(128, kChPerc, kCrash, kCrashLevel - 8);
    // The last beat: a tom run.
    const int tomNote[4] = {61, 58, 54, 49};
    for (int i = 0; i < 4; ++i) p.note(240 + i, kChFill, tomNote[i], kTom, kTomLevel);
}

// Entry 6, lights wandering through a wide hall: lighter, a ride and bright arpeggios; the
// ninth sync event is the hit two rows before the greetings.
void hall(Part p, int anchorRow) {
    p.hit(0, kChPerc, kCrash, 26);
    p.pads(kCalm, kPadLevel + 2, 0, p.rows);
    p.drums(kChKick, kKick, "X.........X..X..", 50, 0, 256);
    p.drums(kChSnare, kSnare, "....o.......o...", 36, 0, 256);
    p.drums(kChPerc, kRide, ".xxx", kRideLevel, 0, 256);
    p.drums(kChHat, kHatClosed, "..x.", kHatLevel - 4, 0, 256);
    p.bass(kCalm, "R.....R.R.....O.", kBassLevel - 4, 0, 256);
    p.arp(kCalm, "0123012301230123", kChArp, kPluck, 26, 0, 256, 0x38);
    p.arp(kCalm, "0123012301230123", kChEcho, kPluck, 12, 3, 256, 0xC8);
    p.melody(
        "E5:4 D5:4 C5:8 | D5:4 C5:4 B4:8 | G4:4 B4:4 E5:8 | A4:16 | "
        "E5:4 D5:4 C5:8 | D5:4 C5:4 B4:8 | G4:4 B4:4 E5:8 | A5:16",
        kChBell, kBell, kBellLevel, 64);
    p.melody("E5:4 D5:4 C5:8 | D5:4 C5:4 B4:8 | G4:4 B4:4 E5:8 | A4:16", kChLead, kLead,
             kLeadLevel - 10, 192);
    p.drums(kChSnare, kSnare, "o.o.x.x.xxxxXXXX", 36, 240, 256);

    p.hit(256, kChSnare, kSnare, 44);
    p.hit(257, kChSnare, kSnare, 50);
    const int hitRow = anchorRow - p.start;
    p.hit(hitRow, kChPerc, kCrash, kCrashLevel);
    p.hit(hitRow, kChSnare, kSnare, kSnareLevel - 6);
    p.hit(hitRow, kChKick, kKick, kKickLevel);
    p.sync(hitRow);
}

// Entry 7, greetings over waving planes: the theme on the lead, a dancing beat.
void greetings(Part p) {
    p.hit(0, kChPerc, kCrash, kCrashLevel);
    p.pads(kMain, kPadLevel - 2, 0, p.rows);
    p.drums(kChKick, kKick, "X...", kKickLevel - 2, 0, 208);
    p.drums(kChSnare, kClap, "....X...", kClapLevel, 0, 208);
    p.drums(kChHat, kHatClosed, "x.o.", kHatLevel, 0, 208);
    p.drums(kChHat, kHatOpen, "..x.", kHatLevel, 0, 208);
    p.bass(kMain, "..R...R...R...R.", kBassLevel, 0, 208);
    p.melody(kTheme, kChLead, kLead, kLeadLevel, 0, 0, 3, kEchoLevel);
    p.melody(kThemeEnd, kChLead, kLead, kLeadLevel, 64, 0, 3, kEchoLevel);
    p.arp(kMain, "0121312101213121", kChArp, kPluck, kArpLevel, 128, 208);
    p.melody(kThemeSlow, kChBell, kBell, kBellLevel - 6, 128, 1);
    for (int r = 208; r < p.rows; ++r) p.hit(r, kChSnare, kSnare, 24 + (r - 208) * 3);
    p.drums(kChKick, kKick, "X...", kKickLevel - 6, 208, p.rows);
}

// Entry 8, the endless lattice: the peak. Every backbeat is a sync event that flashes the
// lattice's lights.
void lattice(Part p) {
    p.trim = 0.86;  // the densest section: everything plays, so its peaks stand highest
    const int body = p.rows - p.rows % kRowsPerBar;
    p.hit(0, kChPerc, kCrash, kCrashLevel + 6);
    p.pads(kMain, kPadLevel, 0, p.rows);
    p.drums(kChKick, kKick, "X...", kKickLevel, 0, body);
    p.drums(kChSnare, kSnare, "....X...", kSnareLevel - 8, 0, body);
    p.drums(kChFill, kClap, "....X...", kClapLevel - 16, 0, body);
    p.drums(kChHat, kHatClosed, "xo.o", kHatLevel, 0, body);
    p.drums(kChHat, kHatOpen, "..X.", kHatLevel, 0, body);
    p.bass(kMain, ".RRO.RRO.RRO.RRF", kBassLevel - 2, 0, body);
    p.melody(kTheme, kChLead, kLead, kLeadLevel, 0, 0, 3, kEchoLevel);
    p.melody(kThemeEnd, kChLead, kLead, kLeadLevel, 64, 0, 3, kEchoLevel);
    p.arp(kMain, "0121312101213121", kChArp, kPluck, kArpLevel, 64, body);
    p.melody(kTheme, kChLead, kLead, kLeadLevel - 6, 128, 1, 3, kEchoLevel - 4);
    p.melody(kThemeEnd, kChLead, kLead, kLeadLevel - 6, 192, 1, 3, kEchoLevel - 4);
    p.melody(kThemeSlow, kChBell, kBell, kBellLevel - 4, 256, 1);
    p.melody(kTheme, kChLead, kLead, kLeadLevel, 256, 0, 3, kEchoLevel);
    for (int bar = 0; bar < body; bar += 64) p.hit(bar, kChPerc, kCrash, kCrashLevel - 6);
    for (int r = 4; r < body; r += 8) p.sync(r);
    // The turnaround into the credits: toms down and a snare run.
    const int tomNote[6] = {65, 61, 58, 54, 51, 49};
    for (int i = 0; i < 6; ++i) p.note(body + 2 * i, kChFill, tomNote[i], kTom, kTomLevel);
    for (int r = body; r < p.rows; r += 2) p.hit(r, kChKick, kKick, kKickLevel - 10);
    for (int r = body + 6; r < p.rows; ++r) p.hit(r, kChSnare, kSnare, 30 + (r - body) * 2);
    p.off(body, kChLead);
}

// Entry 9, the credits floating in space: a breakdown, the slow theme on the bell.
void credits(Part p) {
    p.hit(0, kChPerc, kCrash, 28);
    p.pads(kCalm, kPadLevel + 10, 0, p.rows);
    p.bass(kCalm, "R.......R.......", kBassLevel - 8, 0, p.rows);
    p.melody("A4:8 C5:4 E5:4 | D5:8 B4:4 G4:4 | E5:8 D5:4 B4:4 | C5:12 A4:4", kChBell, kBell,
             kBellLevel, 0);
    p.melody("A4:8 C5:4 E5:4 | D5:8 B4:4 G4:4 | E5:8 D5:4 B4:4 | A4:16", kChBell, kBell, kBellLevel,
             64);
    p.arp(kCalm, "0.1.2.3.2.1.2.3.", kChArp, kPluck, 22, 0, p.rows, 0x38);
    p.arp(kCalm, "0.1.2.3.2.1.2.3.", kChEcho, kPluck, 11, 3, p.rows, 0xC8);
    p.drums(kChPerc, kRide, "x...", 14, 64, p.rows);
    p.drums(kChHat, kHatClosed, "..o.", kHatLevel - 6, 96, p.rows);
    p.melody("E5:4 D5:4 C5:8 | D5:4 C5:4 B4:8 | G4:4 B4:4 E5:8 | A4:16", kChLead, kLead,
             kLeadLevel - 12, 128);
    p.drums(kChSnare, kSnare, "xxxx", 30, 160, p.rows);
}

// Entry 10, a picture coming apart in layers: the half-time beat returns under the arpeggios.
void layers(Part p) {
    p.hit(0, kChPerc, kCrash, 28);
    p.pads(kMain, kPadLevel, 0, p.rows);
    p.drums(kChKick, kKick, "X.........X.....", 54, 0, 96);
    p.drums(kChSnare, kSnare, "........X.......", 46, 0, 96);
    p.drums(kChHat, kHatClosed, "o.x.", kHatLevel, 0, 96);
    p.bass(kMain, "R.....R...R...O.", kBassLevel - 2, 0, 96);
    p.arp(kMain, "0121312101213121", kChArp, kPluck, kArpLevel, 0, 96);
    p.arp(kMain, "4.......5.......", kChBell, kBell, 26, 0, 96);
    p.drums(kChSnare, kSnare, "xxXX", 40, 96, p.rows);
}

// Entry 11, the closing flight where something opens: the theme a last time, full band.
void opening(Part p) {
    p.trim = 0.93;  // a last look back, a little below the lattice
    const int body = p.rows - p.rows % kRowsPerBar;
    p.hit(0, kChPerc, kCrash, kCrashLevel);
    p.pads(kMain, kPadLevel, 0, p.rows);
    p.drums(kChKick, kKick, "X...", kKickLevel - 2, 0, body);
    p.drums(kChSnare, kClap, "....X...", kClapLevel, 0, body);
    p.drums(kChHat, kHatClosed, "x.o.", kHatLevel, 0, body);
    p.drums(kChHat, kHatOpen, "..x.", kHatLevel, 0, body);
    p.bass(kMain, "..R...R...R...R.", kBassLevel, 0, body);
    p.melody(kTheme, kChLead, kLead, kLeadLevel, 0, 0, 3, kEchoLevel);
    p.melody(kThemeEnd, kChLead, kLead, kLeadLevel, 64, 0, 3, kEchoLevel);
    p.arp(kMain, "0121312101213121", kChArp, kPluck, kArpLevel - 4, 0, body);
    // Two beats to come down: the band stops on a last chord.
    p.hit(body, kChPerc, kCrash, kCrashLevel - 4);
    p.hit(body, kChKick, kKick, kKickLevel - 4);
    p.note(body, kChBass, bassNote(kAm, 0), kBass, kBassLevel - 4);
    p.off(body, kChLead);
}

// Entry 12 and the tail: the closing picture. No beat; the slow theme resolves on A minor and
// rings out under the final fade.
void closing(Part p, Part coda) {
    const Progression prog{kFmaj7, kG, kEm7, kAm, kAm, kAm};
    p.pads(prog, kPadLevel + 10, 0, p.rows);
    p.bass(prog, "R...............", kBassLevel - 6, 0, 48);
    p.note(48, kChBass, bassNote(kAm, 0), kBass, kBassLevel - 12);
    p.melody("E5:8 D5:4 C5:4 | D5:8 B4:8 | G4:4 B4:4 E5:8 | A4:16 | C5:8 E5:8 | A5:8", kChBell,
             kBell, kBellLevel, 0);
    p.arp(prog, "0.1.2.3.2.1.2.3.", kChArp, kPluck, 18, 0, 64, 0x38);
    p.arp(prog, "0...1...2...3...", kChArp, kPluck, 14, 64, p.rows, 0x38);
    p.drums(kChPerc, kRide, "o...", kRideLevel, 0, 48);
    // The coda keeps the final chord ringing, then lets it go.
    coda.note(0, kChBell, xm::noteOf(4, 9), kBell, 24);
    coda.padsOff(24);
    coda.off(24, kChBass);
}

// ---------------------------------------------------------------------------------------------

// A pattern's rows and cells as one string of bytes: two patterns are the same when their keys are.
std::string patternKey(const xm::Pattern& p) {
    std::string key;
    key.reserve(p.cells.size() * 5 + 2);
    key.push_back(char(p.rows & 0xFF));
    key.push_back(char(p.rows >> 8));
    for (const xm::Cell& c : p.cells) {
        for (uint8_t byte : {c.note, c.instrument, c.volume, c.effect, c.param})
            key.push_back(char(byte));
    }
    return key;
}

xm::Pattern slice(Grid& g, int from, int rows) {
    xm::Pattern p;
    p.rows = rows;
    p.cells.assign(g.cells.begin() + std::ptrdiff_t(from) * kChannelCount,
                   g.cells.begin() + std::ptrdiff_t(from + rows) * kChannelCount);
    return p;
}

}  // namespace

bool composeSoundtrack(xm::Module& module, std::string& error) {
    // How many rows before the end of entries 1, 4 and 6 the anchors sit: the arrangement puts
    // a hit there (bar 21's third beat, the "and" of the last full bar's fourth beat, the third
    // sixteenth of the last beat).
    const int anchorBeforeEnd[3] = {8, 10, 2};
    const Plan plan = makePlan(anchorBeforeEnd);
    if (!plan.error.empty()) {
        error = plan.error;
        return false;
    }

    Grid intro(kCountInRows);
    countIn(Part{intro, 0, kCountInRows});

    Grid song(plan.totalRows);
    auto part = [&](int k) { return Part{song, plan.sections[k].start, plan.sections[k].rows}; };
    room(part(0), plan.anchorRow[0]);
    face(part(1));
    flares(part(2));
    contours(part(3), plan.anchorRow[1]);
    cave(part(4));
    hall(part(5), plan.anchorRow[2]);
    greetings(part(6));
    lattice(part(7));
    credits(part(8));
    layers(part(9));
    opening(part(10));
    closing(part(11), Part{song, plan.coda.start, plan.coda.rows});

    // Ticks per row where they change; order 0 runs at the nominal speed throughout.
    int speed = kTicksPerRow;
    for (int r = 0; r < plan.totalRows; ++r) {
        if (plan.speed[size_t(r)] != speed) {
            speed = plan.speed[size_t(r)];
            xm::Cell& c = song.at(r, kChSpeed);
            c.effect = xm::kFxSpeed;
            c.param = uint8_t(speed);
        }
    }
    // Number the sync events in playing order (the show only counts them; the number helps
    // whoever reads the patterns) and check that the arrangement put each where it counts.
    int events = 0;
    for (int r = 0; r < plan.totalRows; ++r) {
        xm::Cell& c = song.at(r, kChSync);
        if (c.effect != xm::kFxSync) continue;
        c.param = uint8_t(++events);
        const double tick = demoTickAtRow(plan, r);
        const bool placed = events == 1   ? r == plan.anchorRow[0]
                            : events == 2 ? r == plan.anchorRow[1]
                            : events <= 8 ? tick <= kRevealEnd
                            : events == 9 ? r == plan.anchorRow[2]
                                          : tick >= kLatticeStart && tick <= kLatticeEnd;
        if (!placed) {
            error = "sync event " + std::to_string(events) + " is off its place (row " +
                    std::to_string(r) + ")";
            return false;
        }
    }
    if (events < 10) {
        error = "the lattice has no sync events";
        return false;
    }

    module = xm::Module{};
    module.name = "lockstep";
    module.tracker = "FastTracker v2.00";
    module.channels = kChannelCount;
    module.speed = kTicksPerRow;
    module.bpm = kBpm;
    module.restartPosition = 0;
    module.instruments = makeInstruments();

    // Patterns: the count-in, then each section cut into pieces of at most four bars; pieces
    // that come out identical are stored once.
    std::map<std::string, uint8_t> known;
    auto add = [&](xm::Pattern p) {
        auto key = patternKey(p);
        auto it = known.find(key);
        if (it == known.end()) {
            it = known.emplace(std::move(key), uint8_t(module.patterns.size())).first;
            module.patterns.push_back(std::move(p));
        }
        module.orders.push_back(it->second);
    };
    add(slice(intro, 0, kCountInRows));
    std::vector<Section> pieces(plan.sections, plan.sections + kEntryCount);
    pieces.push_back(plan.coda);
    for (const Section& s : pieces) {
        for (int r = 0; r < s.rows; r += 4 * kRowsPerBar)
            add(slice(song, s.start + r, std::min(4 * kRowsPerBar, s.rows - r)));
    }
    if (module.patterns.size() > 256 || module.orders.size() > 256) {
        error = "the arrangement needs more than 256 patterns or orders";
        return false;
    }
    return true;
}

}  // namespace music
