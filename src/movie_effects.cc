/*
 * Fades the screen palette in or out at chosen frames of a movie. After movieEffectsInit,
 * movieEffectsLoad reads the settings file beside the movie, builds a list of effects and installs
 * two hooks. The palette hook stores what the movie sets in _source_palette and passes it to the
 * screen only when no fade is active; the frame hook finds the effect covering the frame and shows
 * a blend of the stored palette and the fade colour. _inside_fade is how the two hooks agree on
 * who drives the screen.
 */
#include "movie_effects.h"

// The effect file, in the configuration syntax:
//   [info]     total_effects=n            effect_frames=f1, f2, ... (one value when n < 2)
//   [<frame>]  fade_type=in|out           fade_color=r, g, b (6-bit)   fade_steps=frames
// Its sections are named by the start frames in decimal.

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "color.h"
#include "compat.h"
#include "config.h"
#include "debug.h"
#include "memory.h"
#include "movie.h"
#include "palette.h"

namespace {

enum MovieEffectType {
    MOVIE_EFFECT_TYPE_FADE_IN = 1,
    MOVIE_EFFECT_TYPE_FADE_OUT = 2,
};

// A list node owned by the gMovieEffectHead list and freed by movieEffectsClear. Frames startFrame
// to endFrame both belong to the fade.
struct MovieEffect {
    int startFrame;
    int endFrame;  // start + steps - 1, at most INT_MAX
    int steps;     // 1 and up
    unsigned char fadeType;
    unsigned char r;
    unsigned char g;
    unsigned char b;
    MovieEffect *next;
};

}  // namespace

static bool gMovieEffectsInitialized;
static bool _inside_fade;                                  // an effect owns the screen palette
static unsigned char _source_palette[COLOR_PALETTE_SIZE];  // the movie's own, as last set
static MovieEffect *gMovieEffectHead;                      // the one read last first

static void movieEffectsClear()
{
    // The hooks go first, so that neither stays installed once the list is gone.
    movieSetPaletteProc(nullptr);
    _movieSetPaletteFunc(nullptr);

    while (gMovieEffectHead != nullptr) {
        MovieEffect *next = gMovieEffectHead->next;
        internal_free(gMovieEffectHead);
        gMovieEffectHead = next;
    }

    _inside_fade = false;
    memset(_source_palette, 0, sizeof(_source_palette));
}

int movieEffectsInit()
{
    if (gMovieEffectsInitialized) {
        return -1;
    }
    memset(_source_palette, 0, sizeof(_source_palette));
    gMovieEffectsInitialized = true;
    return 0;
}

void movieEffectsReset()
{
    if (gMovieEffectsInitialized) {
        movieEffectsClear();
    }
}

void movieEffectsExit()
{
    if (gMovieEffectsInitialized) {
        movieEffectsClear();
        gMovieEffectsInitialized = false;
    }
}

int _moviefx_stop()
{
    // Unlike movieEffectsExit, this keeps the module initialized, so another movie's effects can
    // be loaded straight away.
    if (gMovieEffectsInitialized) {
        movieEffectsClear();
    }
    return 0;
}

// The start frames, at most count of them and never more than the line holds; their number.
static int movieEffectsReadFrames(Config *config, int count, int **framesPtr)
{
    char *text;
    if (count < 1 || !configGetString(config, "info", "effect_frames", &text)) {
        return 0;
    }

    // The number of values is the number of commas plus one: "1, 50, 200" with total_effects=5
    // gives 3. The caller owns the returned array; on a result of 0 its pointer is left unset.
    int present = 1;
    for (const char *ch = text; *ch != '\0'; ch++) {
        if (*ch == ',') {
            present++;
        }
    }
    if (count > present) {
        count = present;
    }

    int *frames = (int *)internal_malloc(sizeof(*frames) * (size_t)count);
    if (frames == nullptr) {
        return 0;
    }

    const char *piece = text;
    for (int index = 0; index < count; index++) {
        frames[index] = atoi(piece);
        const char *comma = strchr(piece, ',');
        piece = comma != nullptr ? comma + 1 : piece + strlen(piece);
    }
    *framesPtr = frames;
    return count;
}

// The effect of one section, or null when it is incomplete or makes no sense.
static MovieEffect *movieEffectsReadEffect(Config *config, int frame)
{
    char section[20];
    snprintf(section, sizeof(section), "%d", frame);

    char *fadeTypeText;
    if (!configGetString(config, section, "fade_type", &fadeTypeText)) {
        return nullptr;
    }

    unsigned char fadeType;
    if (compat_stricmp(fadeTypeText, "in") == 0) {
        fadeType = MOVIE_EFFECT_TYPE_FADE_IN;
    } else if (compat_stricmp(fadeTypeText, "out") == 0) {
        fadeType = MOVIE_EFFECT_TYPE_FADE_OUT;
    } else {
        return nullptr;
    }

    int color[3];
    int steps;
    if (!configGetIntList(config, section, "fade_color", color, 3)
        || !configGetInt(config, section, "fade_steps", &steps)) {
        return nullptr;
    }

    // Every frame of a fade divides by its steps.
    if (steps < 1) {
        debugPrint("\nmoviefx: fade of frame %d has %d steps, skipped\n", frame, steps);
        return nullptr;
    }

    MovieEffect *effect = (MovieEffect *)internal_malloc(sizeof(*effect));
    if (effect == nullptr) {
        return nullptr;
    }
    // Added in 64 bits because a late start plus a long fade can pass INT_MAX. Frame 100 with 10
    // steps ends at 109.
    int64_t end = (int64_t)frame + steps - 1;
    effect->startFrame = frame;
    effect->endFrame = end > INT_MAX ? INT_MAX : (int)end;
    effect->steps = steps;
    effect->fadeType = fadeType;
    effect->r = (unsigned char)color[0];
    effect->g = (unsigned char)color[1];
    effect->b = (unsigned char)color[2];
    effect->next = nullptr;
    return effect;
}

int movieEffectsLoad(const char *path)
{
    if (!gMovieEffectsInitialized) {
        return -1;
    }

    // Done before the path is looked at, so a failed load does not leave the previous movie's
    // effects active.
    movieEffectsClear();

    if (path == nullptr) {
        return -1;
    }

    char effectsPath[COMPAT_MAX_PATH];
    // Swaps the extension: "intro.mve" becomes "intro.cfg", and a path without a dot just gets
    // ".cfg" added. A result too long for the buffer is refused, not cut.
    const char *dot = strrchr(path, '.');
    int stem = dot != nullptr ? (int)(dot - path) : (int)strlen(path);
    int length = snprintf(effectsPath, sizeof(effectsPath), "%.*s%s", stem, path, ".cfg");
    if (length < 0 || length >= (int)sizeof(effectsPath)) {
        return -1;
    }

    Config config;
    if (!configInit(&config)) {
        return -1;
    }

    int *frames = nullptr;
    int count = 0;
    int total;
    if (configRead(&config, effectsPath, true)
        && configGetInt(&config, "info", "total_effects", &total)) {
        count = movieEffectsReadFrames(&config, total, &frames);
    }

    for (int index = 0; index < count; index++) {
        MovieEffect *effect = movieEffectsReadEffect(&config, frames[index]);
        if (effect == nullptr) {
            continue;
        }
        // Added at the front, so where two fades overlap, the one listed later in the file is
        // found first and wins.
        effect->next = gMovieEffectHead;
        gMovieEffectHead = effect;
        // A fade from the very start must own the screen before its first callback; otherwise a
        // palette set before that would show unfaded for a moment.
        if (effect->startFrame <= 1) {
            _inside_fade = true;
        }
    }

    internal_free(frames);
    configFree(&config);

    // With no usable effect the hooks stay uninstalled, and the movie sets the system palette
    // directly.
    if (gMovieEffectHead == nullptr) {
        return -1;
    }

    movieSetPaletteProc(_moviefx_callback_func);
    _movieSetPaletteFunc(_moviefx_palette_func);
    return 0;
}

void _moviefx_palette_func(const unsigned char *palette, int first, int last)
{
    if (first < 0 || last > 255 || first > last) {
        return;
    }
    // Stored even during a fade, so the next callback blends with the newest colours. Entries
    // 16..31 fill 48 bytes from offset 48.
    memcpy(_source_palette + 3 * first, palette, 3 * (size_t)(last - first + 1));
    if (!_inside_fade) {
        paletteSetEntriesInRange(palette, first, last);
    }
}

void _moviefx_callback_func(int frame)
{
    MovieEffect *effect = gMovieEffectHead;
    while (effect != nullptr && !(effect->startFrame <= frame && frame <= effect->endFrame)) {
        effect = effect->next;
    }
    if (effect == nullptr) {
        // The screen is not touched here: it keeps the last palette shown, and later changes by
        // the movie reach it directly again.
        _inside_fade = false;
        return;
    }

    // Counts from 1, so the last frame of a fade has step == steps and lands exactly on its
    // target.
    int64_t step = (int64_t)frame - effect->startFrame + 1;
    const unsigned char fade[3] = { effect->r, effect->g, effect->b };
    unsigned char palette[COLOR_PALETTE_SIZE];
    for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
        int64_t source = _source_palette[index];
        int64_t color = fade[index % 3];
        // Fading in moves from the fade colour to the source, fading out the other way. With
        // colour 0, source 40 and 4 steps, step 1 gives 10 in and 30 out; step 4 gives 40 and 0.
        // The product is taken before the division to keep precision, in 64 bits so that long
        // fades do not overflow.
        int64_t value = effect->fadeType == MOVIE_EFFECT_TYPE_FADE_IN
            ? color - (color - source) * step / effect->steps
            : source - (source - color) * step / effect->steps;
        palette[index] = (unsigned char)value;
    }

    paletteSetEntries(palette);
    _inside_fade = true;
}
