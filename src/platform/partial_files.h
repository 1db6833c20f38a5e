#pragma once
// Output files being written (under a ".part" name beside their target). A run that is killed
// by a signal removes them, so that no half-written file is left looking complete or stale.
namespace platform::partial {

constexpr int kSlots = 8;

// Remembers `path` in `slot` (0..kSlots-1), replacing what was there; nullptr forgets it.
void track(int slot, const char* path);
// Removes every remembered file. Safe to call from a signal handler.
void removeAll();

}  // namespace platform::partial
