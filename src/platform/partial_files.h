#pragma once
// Output files being written (under a ".part" name beside their target). A run that is killed
// by a signal removes them, so that no half-written file is left looking complete or stale.
namespace platform::partial {

constexpr int kSlots = 8;

// Remembers `path` in `slot` (0..kSlots-1), replacing what was there; nullptr forgets it. For
// files written by the thread that also takes the signals.
void track(int slot, const char* path);

// The same for a file written by a worker thread. A signal handler waits (briefly) for a worker
// inside begin..end to finish, and begin refuses once the process is dying, so that no worker
// can create its file after the handler has removed what was there. On false, write nothing.
bool beginWorkerFile(int slot, const char* path);
void endWorkerFile(int slot);

// Removes every remembered file. Safe to call from a signal handler.
void removeAll();

}  // namespace platform::partial
