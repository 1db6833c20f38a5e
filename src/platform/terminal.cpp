/*
 * Switches standard input to non-canonical, no-echo reads and puts it back. enterRaw saves the
 * settings in gSaved and sets gRawActive, which restore checks, so restore can run from the signal
 * path too. gDepth counts nested enterRaw/leaveRaw pairs, so only the outermost pair changes the
 * terminal.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform::terminal {
namespace {

termios gSaved;
volatile sig_atomic_t gRawActive = 0;
int gDepth = 0;

}  // namespace

bool inputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

void enterRaw() {
    // The depth rises even when input is not a terminal, so leaveRaw's matching decrement stays
    // balanced.
    if (gDepth++ > 0 || !inputIsTerminal()) return;
    termios raw;
    if (tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
    raw = gSaved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Each read blocks until one byte has arrived, with no timer.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) gRawActive = 1;
}

void leaveRaw() {
    if (gDepth == 0 || --gDepth > 0) return;
    restore();
}

void restore() {
    if (!gRawActive) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gRawActive = 0;
}

int readByte() {
    unsigned char byte = 0;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

int readByteWithin(int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = poll(&input, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // On POLLHUP the read goes ahead and returns -1 at end of input.
    if (ready <= 0 || !(input.revents & (POLLIN | POLLHUP))) return -1;
    return readByte();
}

}  // namespace platform::terminal
