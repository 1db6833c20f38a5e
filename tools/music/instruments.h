#pragma once
// The instrument set of the soundtrack, synthesised from code and fixed seeds.
#include <vector>

#include "music/xm.h"

namespace music {

// Instrument numbers as the pattern cells use them (1-based, in file order).
enum Instrument : int {
    kKick = 1,
    kSnare,
    kClap,
    kHatClosed,
    kHatOpen,
    kCrash,
    kRide,
    kTom,
    kRiser,
    kBoom,
    kBass,
    kPad,
    kLead,
    kPluck,
    kBell,
    kInstrumentCount = kBell
};

std::vector<xm::Instrument> makeInstruments();

}  // namespace music
