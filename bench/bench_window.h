#pragma once
// Whether the video layer's window can be had here: an OpenGL window made and dropped at once.
// The program's window needs OpenGL, which the dummy driver lacks; benchmarks of the program
// skip with a note without an X server.
#include <SDL.h>

inline bool benchWindowAvailable()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    SDL_Window *window =
        SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    bool available = window != nullptr;
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return available;
}
