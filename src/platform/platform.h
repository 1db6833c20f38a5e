#pragma once
// The platform contract: everything the show needs from the machine it runs on. The program
// flow, the clock, the timeline and the scenes speak only to these functions; a backend
// (live: SDL2 window and audio; offline: deterministic virtual time) provides them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Options of this port (all begin with "--"); parsed once by main before the flow starts.
struct Options {
    bool offline = false;             // --offline (implied by --frames, --audio and --record)
    bool setupRequested = false;      // --setup, or any argument that does not begin with "--"
    std::string dataDir;              // --data DIR: working directory of the show ("" = unchanged)
                                      // (paths are made absolute by parseOptions, so that
                                      // --frames, --audio and --record keep their meaning)
    uint32_t refreshMilliHz = 70000;  // --refresh HZ (offline virtual refresh rate)
    uint32_t fps = 60;                // --fps N (offline: one present advances 1/fps s)
    std::vector<std::pair<int, int>> modes{{320, 240}};  // --modes WxH,... ("none" = empty)
    bool noSoundCard = false;                            // --no-sound-card
    uint64_t freeMemory = 256ull << 20;  // --free-memory BYTES (offline report; well above the
    bool freeMemorySet = false;          // 31981568-byte threshold of the memory warning)
    int64_t escapeAt = -1;               // --escape-at TICK (-1: never)
    int64_t fromTick = -1;               // --from TICK, or --from-entry N's start (-1: the
                                         // whole show)
    std::string traceFile;               // --trace FILE
    std::string framesDir;               // --frames DIR
    std::string audioFile;               // --audio FILE.wav (implies --offline)
    std::string recordFile;              // --record FILE.mp4
    int scale = 4;                       // --scale N (recording upscale)
    int windowScale = 3;                 // --window-scale N (live window)
    bool fullscreen = false;             // --fullscreen
};

// Where the show can start, for --from and --from-entry: each timeline entry's first tick, in
// order, and the show's last tick. The program gives its own timeline; without one, neither
// option is taken.
struct StartPoints {
    std::vector<uint32_t> entryStarts;
    uint32_t lastTick = 0;
};

// Parses argv. Returns 0 to go on, 1 when --help was printed (exit 0), 2 for a usage error
// (a usage line has been printed; exit with 2).
int parseOptions(int argc, char** argv, Options& options, const StartPoints& starts = {});

// Prints the option list (--help) to standard output, with the ranges of --from and
// --from-entry when a timeline is given.
void printHelp(const StartPoints& starts = {});

// Chooses and starts the backend for these options, and enters the --data directory. Must be
// called before anything below (a call without it gets an offline backend with default
// options). Returns false, after printing why on standard error, when the backend or one of
// its outputs cannot start; the program should then exit with code 1.
bool startPlatform(const Options& options);
// Completes the output files of a run that went well (frames, audio, video) while the program
// goes on, so that it can report success only once they are complete. False (after printing
// why on standard error) when one could not be completed; the program should then exit with 1.
bool finishOutputs();
// Ends the backend. With `complete`, finishes and renames the output files that are not yet
// complete, and returns false (after printing why) when one could not be; without it (the run
// failed), drops them: a failed run leaves no output that could pass for complete.
bool stopPlatform(bool complete = true);

// The clock fields that outputs and simulation switches observe (frames.csv, --escape-at).
// Registered once at program start; `timelineStarted` is called when the clock is reset for
// the timeline, from which moment --escape-at compares against currentTick.
void attachClock(const std::atomic<uint32_t>* currentTick, const std::atomic<uint32_t>* syncCount);
void timelineStarted();

// An offline run started at a tick (--from) writes nothing before the clock, once reset for the
// timeline, reaches that tick: the frames presented before it are never seen, and a scene may
// leave out drawing whose only trace would be in them. True from the first present at or after
// the tick on (for good: an anchor that sets the clock back does not take it back), and always
// in a run of the whole show or in the window.
bool framesSeen();

// ---------------------------------------------------------------------------------------------
// Display console and frame surface.
struct Console;
struct Surface;

Console* createConsole();
// Opens a display mode of this size (32-bit, then 24-bit, then 16-bit formats).
bool openConsole(Console* console, int width, int height);
bool consoleOk(const Console* console);
bool consoleOption(Console* console, const char* text);
// A width x height surface of 32-bit pixels 0x00RRGGBB, rows of width * 4 bytes, no padding.
Surface* createSurface(Console* console, int width, int height);
bool surfaceOk(const Surface* surface);
// The address of the top-left pixel; the same address on every lock, nested locks allowed.
uint32_t* lockSurface(Surface* surface);
void unlockSurface(Surface* surface);
// Shows the current contents; never clears them. Timing never depends on it.
void presentSurface(Surface* surface);
// Closes the console, then prints "ptc error: %s\n" with the text.
void consoleError(Console* console, const char* text);
// Closes the mode and returns the display to text mode.
void closeConsole(Console* console);
void releaseSurface(Surface* surface);
void releaseConsole(Console* console);

// ---------------------------------------------------------------------------------------------
// Music player and refresh timer. All but musicStartup and musicSetVolume report success;
// after a failure musicLastError() gives the code (0 = none) and musicErrorText() its text.
struct Module;
using PlayHandle = uint32_t;  // 0 = none

struct PlayStatus {
    uint32_t position;  // order position
    uint32_t pattern;
    uint32_t row;
    uint32_t syncInfo;  // parameter of the last W command played
    uint32_t loopCount;
};

using TimerCallback = void (*)();
using SyncCallback = void (*)(uint32_t syncInfo, uint32_t position, uint32_t row);

void musicStartup();
bool musicDetectCard();
// The interactive sound set-up screen (a text menu on standard input). True when accepted;
// false when the user leaves it (musicLastError() == 0) or on error.
bool musicConfigure();
uint32_t musicRefreshRate();  // milli-hertz of the display mode in use, 0 if unknown
bool musicInit();
bool musicSetTimerCallbacks(uint32_t rateMilliHz, bool displaySync, TimerCallback beforeRetrace,
                            TimerCallback atRetrace, TimerCallback duringRetrace);
Module* musicLoadModule(const char* fileName);
PlayHandle musicPlayModule(Module* module, bool loop);
bool musicPlayStatus(PlayHandle handle, PlayStatus* status);
bool musicSetSyncCallback(PlayHandle handle, SyncCallback callback);  // nullptr removes it
void musicSetVolume(PlayHandle handle, int volume);                   // 0..64
bool musicStopModule(PlayHandle handle);
bool musicFreeModule(Module* module);
bool musicRemoveTimerCallbacks();
bool musicClose();

// Starting the music part-way through (the window's show started at a later tick): a second
// play of a module, rendered silently from its start at the mixing rate until the caller says
// where to stop, then put in place of the playing one. Rendering from the start, rather than
// seeking, leaves every voice as it would be at that moment.
struct CueRow {
    uint64_t frame;      // the row's first frame, counted from the module's start
    uint32_t position;   // order position
    uint32_t loopCount;  // song loops completed when it begins
    uint32_t syncs;      // W commands on it
};
// Called for each row as it is rendered, with the mixing rate in hertz. Returns the frame at
// which to stop (rows are reported until then, and each may move it), or UINT64_MAX for none
// yet.
using CueStop = uint64_t (*)(void* context, const CueRow& row, uint32_t sampleRate);
// Renders the module into the cue (replacing an earlier one) until the stop, ahead of it by
// less than the cue's blocks of 256 frames only where a row moves it back. False on a player
// failure, and with musicLastError() 0 when `limitSeconds` of music went by without a stop.
bool musicCueModule(Module* module, CueStop stop, void* context, uint32_t limitSeconds);
// The cued play takes the playing one's place under the same handle, volume and sync callback,
// from where the cue stopped. False when nothing is cued for the module that plays.
bool musicPlayCued(PlayHandle handle);
int musicLastError();
const char* musicErrorText(int code);

// ---------------------------------------------------------------------------------------------
// Keyboard, time, memory.
bool keyWaiting();            // non-blocking
int readKey();                // one waiting key's character code (Escape is 27), 0 if none
void waitKeyPress();          // start-up waits: one key from the terminal; returns at end of input
uint64_t readCycleCounter();  // monotonic 64-bit count (virtual nanoseconds offline)
uint64_t queryFreeMemory();   // bytes available to the program
// Called once per pass by every loop that waits on the clock or the music without presenting:
// offline it advances virtual time by 1 ms, live it pauses the processor briefly.
void waitHook();

}  // namespace platform
