#pragma once
// Standard input as the keyboard before the show's window exists: the start-up waits and the
// sound set-up screen. On a terminal, keys are read one at a time without echo; through a pipe
// or from a file, bytes are read as they come, and the end of input ends every wait at once.
namespace platform::terminal {

bool inputIsTerminal();

// Raw mode (no line buffering, no echo) while at least one holder is inside; nestable.
void enterRaw();
void leaveRaw();

// One byte of standard input, or -1 at its end (or when it cannot be read).
int readByte();
// One byte if one is there within `timeoutMs` milliseconds, else -1.
int readByteWithin(int timeoutMs);

// Puts the terminal back as it was before raw mode. Safe to call from a signal handler.
void restore();

}  // namespace platform::terminal
