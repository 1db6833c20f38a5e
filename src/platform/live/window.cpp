// The live display: one SDL window whose renderer scales the 320 x 240 picture by whole
// multiples and letterboxes it, so pixels stay sharp at any window size.
#include <algorithm>

#include "platform/live/live.h"

namespace platform::live {
namespace {

// Presents closer together than this fraction of a refresh period are held back: where vsync
// is missing or does not wait (a compositor that ignores it), a present-bound loop such as the
// fade-out then still runs at the display's pace instead of flashing past. Below the full
// period, so that where vsync does work it stays the one that decides.
constexpr uint64_t kPacingPercent = 90;
// A desktop that does not say its rate (a virtual display) gives no vsync to trust either: its
// presents keep to whole refresh periods of the rate the clock counts, which the program flow
// makes 70 Hz for such a display, so that the fade-out's presents are as many refreshes.
constexpr uint32_t kUnknownRefreshMilliHz = 70000;

uint64_t periodNs(uint32_t rateMilliHz) {
    return 1'000'000'000'000ull / rateMilliHz;
}

// The largest whole multiple of width x height, at most `scale`, that fits in `room`; 0 when
// not even the mode's own size fits.
int fittingScale(int width, int height, int scale, const SDL_Rect& room) {
    while (scale > 1 && (width * scale > room.w || height * scale > room.h)) --scale;
    return width <= room.w && height <= room.h ? scale : 0;
}

void toggleFullscreen(Window& window) {
    const bool wanted = !window.fullscreen;
    if (SDL_SetWindowFullscreen(window.window, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        window.fullscreen = wanted;
}

void queueKey(Window& window, int code) {
    if (code == 0) return;
    if (window.keys.size() >= kKeyQueueLimit) window.keys.pop_front();
    window.keys.push_back(code);
}

}  // namespace

int keyCode(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_ESCAPE:
            return kEscape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return '\r';
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return '\t';
        default:
            break;
    }
    // SDL's key codes of printable keys are their (unshifted) characters.
    if (key.sym >= ' ' && key.sym < 127) {
        int code = key.sym;
        if ((key.mod & (KMOD_SHIFT | KMOD_CAPS)) && code >= 'a' && code <= 'z') code -= 'a' - 'A';
        return code;
    }
    return 0;
}

bool openWindow(Window& window, int width, int height, int scale, bool fullscreen,
                std::string& error) {
    const int display = window.window ? std::max(SDL_GetWindowDisplayIndex(window.window), 0) : 0;
    SDL_Rect room{};
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) {
        error = std::string("the desktop's size is unknown: ") + SDL_GetError();
        return false;
    }
    if (fullscreen) {
        room = {0, 0, desktop.w, desktop.h};
    } else if (SDL_GetDisplayUsableBounds(display, &room) != 0) {
        room = {0, 0, desktop.w, desktop.h};
    }
    const int fit = fittingScale(width, height, scale, room);
    if (fit == 0) {
        error = "the desktop cannot show " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }

    if (window.window) {
        // A new mode on the open window: the picture keeps its place, the window its renderer.
        SDL_SetWindowMinimumSize(window.window, width, height);
        if (!window.fullscreen) {
            SDL_SetWindowSize(window.window, width * fit, height * fit);
            SDL_SetWindowPosition(window.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        }
        return true;
    }

    // Nearest-neighbour sampling for every texture made from here on.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window.window =
        SDL_CreateWindow("lockstep", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                         SDL_WINDOWPOS_CENTERED_DISPLAY(display), width * fit, height * fit, flags);
    if (!window.window) {
        error = std::string("the window could not be opened: ") + SDL_GetError();
        return false;
    }
    window.fullscreen = fullscreen;
    SDL_SetWindowMinimumSize(window.window, width, height);
    window.renderer =
        SDL_CreateRenderer(window.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!window.renderer) window.renderer = SDL_CreateRenderer(window.window, -1, 0);
    if (!window.renderer) {
        error = std::string("the window has no renderer: ") + SDL_GetError();
        closeWindow(window);
        return false;
    }
    paceForDesktop(window, desktopRefreshRate(window));
    SDL_SetRenderDrawColor(window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(window.renderer);
    SDL_RenderPresent(window.renderer);
    return true;
}

void closeWindow(Window& window) {
    if (window.texture) SDL_DestroyTexture(window.texture);
    if (window.renderer) SDL_DestroyRenderer(window.renderer);
    if (window.window) SDL_DestroyWindow(window.window);
    window.texture = nullptr;
    window.renderer = nullptr;
    window.window = nullptr;
    window.textureWidth = window.textureHeight = 0;
    window.keys.clear();
}

void presentWindow(Window& window, const uint32_t* pixels, int width, int height) {
    if (!window.renderer) return;
    if (!window.texture || window.textureWidth != width || window.textureHeight != height) {
        if (window.texture) SDL_DestroyTexture(window.texture);
        // RGB888 is SDL's name for 32-bit words 0x00RRGGBB: the surface's own layout, so the
        // upload is a plain copy.
        window.texture = SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!window.texture) return;
        window.textureWidth = width;
        window.textureHeight = height;
        SDL_RenderSetLogicalSize(window.renderer, width, height);
        SDL_RenderSetIntegerScale(window.renderer, SDL_TRUE);
    }
    SDL_UpdateTexture(window.texture, nullptr, pixels, width * 4);
    SDL_RenderClear(window.renderer);
    SDL_RenderCopy(window.renderer, window.texture, nullptr, nullptr);

    if (window.rateUnknown) {
        const uint64_t now = monotonicNs();
        const uint64_t at = gridPresentTime(window.nextPresent, window.pacingNs, now);
        if (at > now) sleepUntilNs(at);
    } else {
        const uint64_t earliest = window.lastPresent + window.pacingNs;
        if (monotonicNs() < earliest) sleepUntilNs(earliest);
    }
    SDL_RenderPresent(window.renderer);
    window.lastPresent = monotonicNs();
    pumpEvents(window);
}

void pumpEvents(Window& window) {
    window.lastPump = monotonicNs();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                queueKey(window, kEscape);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) queueKey(window, kEscape);
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym& key = event.key.keysym;
                const bool altEnter =
                    (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
                if (key.sym == SDLK_F11 || altEnter) {
                    if (!event.key.repeat) toggleFullscreen(window);
                    break;
                }
                queueKey(window, keyCode(key));
                break;
            }
            default:
                break;
        }
    }
}

void paceForDesktop(Window& window, uint32_t rateMilliHz) {
    window.rateUnknown = rateMilliHz == 0;
    window.pacingNs = window.rateUnknown ? periodNs(kUnknownRefreshMilliHz)
                                         : periodNs(rateMilliHz) * kPacingPercent / 100;
    window.nextPresent = 0;
}

uint64_t gridPresentTime(uint64_t& next, uint64_t period, uint64_t now) {
    // A grid, not a gap after the last present, so that the time a present takes is not added
    // to every period; like a display that misses a refresh, a present later than a whole
    // period does not make up for it but starts the grid afresh.
    if (now >= next + period) next = now;
    const uint64_t at = std::max(now, next);
    next += period;
    return at;
}

void paceAtClockRate(Window& window, uint32_t rateMilliHz) {
    if (window.rateUnknown && rateMilliHz != 0) window.pacingNs = periodNs(rateMilliHz);
}

uint32_t desktopRefreshRate(const Window& window) {
    const int display = window.window ? std::max(SDL_GetWindowDisplayIndex(window.window), 0) : 0;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 0;
    return static_cast<uint32_t>(mode.refresh_rate) * 1000u;
}

}  // namespace platform::live
