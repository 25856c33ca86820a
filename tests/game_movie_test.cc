/*
 * Plays small generated movies through gameMoviePlay and checks what playback does to the palette,
 * the seen flags, the input queue and the window count. The fixture writes its files through mDir,
 * swaps in a fake clock, a fast limiter and a short fade, and registers stepMovie as a ticker.
 * That ticker advances the movie and records what it finds in globals, which the tests then
 * compare with expected values. Those globals, the hooks and the settings outlive a single test,
 * so SetUp resets the records and TearDown undoes the hooks before the base class is torn down.
 */
#include "game_movie.h"

#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "color.h"
#include "db.h"
#include "debug_capture.h"
#include "fps_limiter.h"
#include "input.h"
#include "mouse.h"
#include "movie.h"
#include "movie_effects.h"
#include "movie_lib.h"
#include "mve_writer.h"
#include "palette.h"
#include "palette_file.h"
#include "settings.h"
#include "temp_dir.h"
#include "window_manager_fixture.h"

namespace {

// Both the default movie length and the yardstick for playback: a movie shown in full takes at
// least this many steps, one cut short takes fewer.
constexpr int kFrames = 30;

uint32_t gMovieNow;

uint32_t fakeMovieClock()
{
    // Each reading moves time on by one, so waits between frames depend on how often the clock is
    // read and not on real time.
    return gMovieNow += 1;
}

// What the tickers saw while a movie played.
int gSteps;
std::vector<std::vector<unsigned char>> gPalettesSeen;
std::vector<int> gSystemSeen;  // the first component on screen
bool gPlayingSeen;

void stepMovie()
{
    // Samples are taken before the update, so the first one shows the palette as it was before the
    // movie's first step.
    if (_moviePlaying()) {
        gSteps++;
        gPalettesSeen.emplace_back(gPalette, gPalette + COLOR_PALETTE_SIZE);
        gSystemSeen.push_back(_getSystemPalette()[0]);
        gPlayingSeen = gameMovieIsPlaying();
    }
    _movieUpdate();
}

// The mouse as the movie's loop reads it: left held for the first polls, then released.
int gHeldPolls;

// With gHeldPolls at 5, polls one to five report the button down and the sixth reports it up. At 0
// no press is ever reported.
void heldClick(int *buttons)
{
    *buttons = gHeldPolls > 0 ? MOUSE_BUTTON_LEFT : 0;
    if (gHeldPolls > 0) {
        gHeldPolls--;
    }
}

// A click after many polls: it ends a movie that would otherwise wait forever.
constexpr int kWatchdogPolls = 20 * kFrames;
int gPolls;

void watchdogClick(int *buttons)
{
    // The count goes on rising past the limit, so the press lasts for poll 600 alone and poll 601
    // already reads as a release.
    gPolls++;
    *buttons = gPolls == kWatchdogPolls ? MOUSE_BUTTON_LEFT : 0;
}

// Builds a movie of 8 by 6 pixels in memory. The number of frames must be at least 1, because the
// end of the stream is written only with the last frame.
MveBytes makeMovie(int frames)
{
    MveWriter writer;
    writer.initVideo(0, 8, 6);
    writer.setPalette(0, MveBytes(48, 20));  // entries 0..15, given again with every frame
    writer.endChunk(2);
    for (int frame = 1; frame <= frames; frame++) {
        writer.decodingMap(MveBytes(8 * 6 / 2, 0xEE));
        // Each frame is filled with its own number, so frame 1 holds 48 bytes of 1 and frame 2
        // holds 48 bytes of 2.
        writer.videoData(3, 0, 0, 8, 6, 1, MveBytes(8 * 6, (uint8_t)frame));
        writer.showFrame(0, 0, 16);
        if (frame == frames) {
            writer.endOfStream();
        } else {
            writer.endChunk(3);
        }
    }
    return writer.finish();
}

class GameMovieTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        // The size is set before the base SetUp, so that it is already in force for whatever the
        // base creates.
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        WindowManagerFixture::SetUp();
        mSystem = settings.system;
        mPreferences = settings.preferences;
        settings.system.language = "english";
        settings.preferences.subtitles = false;
        mLimiter = sharedFpsLimiter;
        // A very high rate keeps the limiter from stretching the test, and two fade steps do the
        // same for the fades.
        sharedFpsLimiter = FpsLimiter(100000);
        mFadeSteps = gPaletteFadeSteps;
        gPaletteFadeSteps = 2;
        gProgramIsActive = true;

        mCmap = paletteFixtureCmap();
        mDir.write("color.pal", paletteFileBytes(mCmap, paletteNearestColorTable(mCmap)));
        // 33 differs from black, from the movie's 20 and from the effect's starting 63, so a
        // sampled value tells which palette was on screen.
        mGamePalette.assign(COLOR_PALETTE_SIZE, 33);
        paletteSetEntries(mGamePalette.data());

        movieInit();
        movieLibSetTimeProc(fakeMovieClock);
        ASSERT_EQ(movieEffectsInit(), 0);
        ASSERT_EQ(gameMoviesInit(), 0);
        tickersAdd(stepMovie);
        // These are globals, so records left by an earlier test would otherwise count towards this
        // one.
        gSteps = 0;
        gPalettesSeen.clear();
        gSystemSeen.clear();
        gPlayingSeen = false;
        gHeldPolls = 0;
    }

    void TearDown() override
    {
        tickersRemove(stepMovie);
        tickersExecute();
        gameMovieSetMouseButtonsProc(nullptr);
        movieEffectsExit();
        movieExit();
        movieSetBuildSubtitleFilePathProc(nullptr);
        movieLibReset();
        gPaletteFadeSteps = mFadeSteps;
        sharedFpsLimiter = mLimiter;
        settings.system = mSystem;
        settings.preferences = mPreferences;
        WindowManagerFixture::TearDown();
        gTestScreenWidth = 160;
        gTestScreenHeight = 120;
    }

    void writeMovie(const std::string &path, int frames = kFrames)
    {
        MveBytes bytes = makeMovie(frames);
        mDir.write(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }

    // Returns a copy, which keeps its values when the screen palette changes later.
    std::vector<unsigned char> screenPalette() const
    {
        return std::vector<unsigned char>(gPalette, gPalette + COLOR_PALETTE_SIZE);
    }

    SystemSettings mSystem;
    PreferencesSettings mPreferences;
    FpsLimiter mLimiter;
    int mFadeSteps = 0;
    // The colours written to color.pal, which the screen must show after the closing fade.
    std::vector<unsigned char> mCmap;
    // The palette on screen before a movie starts. A play that fails must leave it untouched.
    std::vector<unsigned char> mGamePalette;
};

TEST_F(GameMovieTest, FadesOutPlaysFadesInAndMarksTheMovieSeen)
{
    writeMovie("art/cuts/logo.mve");
    bool cursorHidden = cursorIsHidden();
    EXPECT_FALSE(gameMovieIsSeen(0));

    ASSERT_EQ(gameMoviePlay(0, GAME_MOVIE_FADE_IN | GAME_MOVIE_FADE_OUT), 0);

    // A lower bound only, since the ticker may run more than once while one frame is showing.
    EXPECT_GE(gSteps, kFrames);
    ASSERT_FALSE(gPalettesSeen.empty());
    // The first sample is already black, so the opening fade is complete before the movie takes
    // its first step.
    EXPECT_EQ(gPalettesSeen.front(), std::vector<unsigned char>(COLOR_PALETTE_SIZE, 0));
    EXPECT_TRUE(gPlayingSeen);
    EXPECT_EQ(screenPalette(), mCmap);
    EXPECT_TRUE(gameMovieIsSeen(0));
    EXPECT_FALSE(gameMovieIsSeen(1));
    EXPECT_FALSE(gameMovieIsPlaying());
    EXPECT_EQ(cursorIsHidden(), cursorHidden);
    EXPECT_FALSE(_moviePlaying());

    // Without flag 0x02 the movie leaves black behind, until the map loader fades back.
    ASSERT_EQ(gameMoviePlay(0, GAME_MOVIE_FADE_IN), 0);
    EXPECT_EQ(screenPalette(), std::vector<unsigned char>(COLOR_PALETTE_SIZE, 0));
    // Called with the screen black, this brings the colours of _cmap back.
    gameMovieFadeOut();
    EXPECT_EQ(screenPalette(), std::vector<unsigned char>(_cmap, _cmap + COLOR_PALETTE_SIZE));
}

TEST_F(GameMovieTest, TheMoviesEffectFileFadesItsPalette)
{
    writeMovie("art/cuts/logo.mve");
    // The effect file sits beside the movie and shares its name up to the extension.
    mDir.write("art/cuts/logo.cfg",
        "[info]\ntotal_effects=1\neffect_frames=1\n"
        "[1]\nfade_type=in\nfade_color=63,63,63\nfade_steps=10\n");
    ASSERT_EQ(gameMoviePlay(0, 0), 0);

    // The movie sets entries 0..15 to 20: the first ten frames ramp there from white.
    std::vector<int> ramp;
    for (const std::vector<unsigned char> &palette : gPalettesSeen) {
        // Several steps can see the same palette, so repeats in a row are dropped and only the
        // changes are compared.
        if (ramp.empty() || ramp.back() != palette[0]) {
            ramp.push_back(palette[0]);
        }
    }
    // The ramp opens with 33 because no fade was asked for and the first sample precedes the first
    // step.
    std::vector<int> expected = { 33 };
    for (int step = 1; step <= 10; step++) {
        // Integer division truncates: step 1 gives 63 - 43 / 10 = 59, step 2 gives 63 - 86 / 10 =
        // 55, and step 10 lands on 20.
        expected.push_back(63 - (63 - 20) * step / 10);
    }
    EXPECT_EQ(ramp, expected);

    // The effects went with the movie: the movie's palette goes to the screen again.
    writeMovie("art/cuts/intro.mve");
    gSystemSeen.clear();
    ASSERT_EQ(gameMoviePlay(1, 0), 0);
    ASSERT_FALSE(gSystemSeen.empty());
    EXPECT_EQ(gSystemSeen.back(), 20);
}

TEST_F(GameMovieTest, LanguageFolderComesFirstExceptForEnglish)
{
    writeMovie("art/german/cuts/intro.mve");
    writeMovie("art/English/cuts/intro.mve");
    writeMovie("art/cuts/logo.mve");

    // The English rows fail for movie 1 although art/English/cuts/intro.mve exists: English in any
    // letter case looks only in art/cuts, which has no intro here. French fails because neither
    // folder has the file.
    const struct {
        const char *language;
        int movie;
        int result;
    } cases[] = {
        { "german", 1, 0 },
        { "GERMAN", 1, 0 },
        { "german", 0, 0 },  // falls back on art\cuts\;
        { "English", 1, -1 },
        { "ENGLISH", 1, -1 },
        { "english", 0, 0 },
        { "french", 1, -1 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.movie);
        settings.system.language = c.language;
        // Clears the seen flags, so that a success in an earlier row cannot stand in for this one.
        gameMoviesReset();
        DebugCapture capture;
        EXPECT_EQ(gameMoviePlay(c.movie, 0), c.result);
        EXPECT_EQ(gameMovieIsSeen(c.movie), c.result == 0);
        if (c.result == -1) {
            EXPECT_TRUE(capture.contains(std::string("\ngmovie_play() - Error: Unable to open ")
                + gameMovieGetFileName(c.movie)));
        }
    }
}

TEST_F(GameMovieTest, MissingFilesAndBadNumbersPlayNothing)
{
    const int windows = windowGetCount();
    // Number 3 is a valid movie whose file was not written; the other three lie outside the table.
    for (int movie : { 3, -1, 17, 1000 }) {
        SCOPED_TRACE(movie);
        DebugCapture capture;
        EXPECT_EQ(gameMoviePlay(movie, GAME_MOVIE_FADE_IN | GAME_MOVIE_FADE_OUT), -1);
        EXPECT_TRUE(capture.contains("gmovie_play() - Error"));
        EXPECT_EQ(screenPalette(), mGamePalette);  // no fade happened
        EXPECT_FALSE(gameMovieIsPlaying());
        EXPECT_EQ(windowGetCount(), windows);
        EXPECT_EQ(gSteps, 0);
    }
    EXPECT_FALSE(gameMovieIsSeen(3));
    EXPECT_FALSE(gameMovieIsSeen(-1));
    EXPECT_FALSE(gameMovieIsSeen(17));
}

TEST_F(GameMovieTest, AClickHeldThroughTheMovieEndsItOnRelease)
{
    writeMovie("art/cuts/credits.mve");
    gameMovieSetMouseButtonsProc(heldClick);

    gHeldPolls = 0;
    ASSERT_EQ(gameMoviePlay(16, 0), 0);
    EXPECT_GE(gSteps, kFrames);

    gSteps = 0;
    gHeldPolls = 5;
    ASSERT_EQ(gameMoviePlay(16, 0), 0);
    // Five polls see the button down and the next sees it released. The range leaves room for a
    // step falling before or after a poll.
    EXPECT_GE(gSteps, 5);
    EXPECT_LE(gSteps, 7);
    EXPECT_TRUE(gameMovieIsSeen(16));
}

// Keys typed together while the movie plays, once, as the frame of that step shows; or their
// codes already in the input queue (a button's, or keys a waiting loop moved there).
int gTypeAtStep = -1;
bool gTypeIntoTheQueue;

void typeKeysTogether()
{
    if (gSteps != gTypeAtStep) {
        return;
    }
    // Disarmed before anything is sent, so the keys go in once even if the ticker runs again at
    // the same step count.
    gTypeAtStep = -1;
    if (gTypeIntoTheQueue) {
        for (int code : { ' ', 'o', 'e' }) {
            enqueueInputEvent(code);
        }
        return;
    }
    for (SDL_Scancode scancode : { SDL_SCANCODE_SPACE, SDL_SCANCODE_O, SDL_SCANCODE_E }) {
        for (Uint32 type : { SDL_KEYDOWN, SDL_KEYUP }) {
            SDL_Event event;
            // Zeroing the event leaves the scancode as the only thing that identifies the key. SDL
            // copies the event when it is pushed, so a local variable is enough.
            memset(&event, 0, sizeof(event));
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = scancode;
            SDL_PushEvent(&event);
        }
    }
}

// The first key ends the movie; the others go with it, rather than to whatever comes next (the
// next movie, the menu's choices).
TEST_F(GameMovieTest, KeysTypedDuringTheMovieEndItAndGoNoFurther)
{
    writeMovie("art/cuts/intro.mve");
    writeMovie("art/cuts/credits.mve");
    for (bool intoTheQueue : { false, true }) {
        SCOPED_TRACE(intoTheQueue ? "codes in the input queue" : "keys typed");
        gTypeIntoTheQueue = intoTheQueue;
        gSteps = 0;
        gTypeAtStep = 3;
        tickersAdd(typeKeysTogether);
        ASSERT_EQ(gameMoviePlay(1, 0), 0);
        tickersRemove(typeKeysTogether);
        EXPECT_LT(gSteps, kFrames);
        std::vector<int> codes;
        // Five polls are more than the three keys typed, so any code left behind would turn up.
        for (int poll = 0; poll < 5; poll++) {
            int code = inputGetInput();
            if (code != -1) {
                codes.push_back(code);
            }
        }
        EXPECT_EQ(codes, std::vector<int> {});

        gSteps = 0;
        ASSERT_EQ(gameMoviePlay(16, 0), 0);
        // A leftover key would end this movie early and leave the count below 30.
        EXPECT_GE(gSteps, kFrames) << "the next movie plays to its end";
    }
}

// A world that runs no scripts has no ticker to step the movie, and a held run loop steps none:
// the movie still plays to its end by itself.
TEST_F(GameMovieTest, PlaysToItsEndWhenNoTickerStepsIt)
{
    writeMovie("art/cuts/gate.mve");
    tickersRemove(stepMovie);
    gameMovieSetMouseButtonsProc(watchdogClick);
    for (bool held : { false, true }) {
        SCOPED_TRACE(held ? "tickers held" : "no ticker");
        // Without this the second pass would find movie 3 already marked as seen by the first.
        gameMoviesReset();
        gPolls = 0;
        if (held) {
            tickersAdd(stepMovie);
            tickersDisable();
        }
        EXPECT_EQ(gameMoviePlay(3, GAME_MOVIE_FADE_IN | GAME_MOVIE_FADE_OUT), 0);
        // The check above does not stop the test on failure, so the tickers are enabled again
        // either way before TearDown runs them.
        tickersEnable();
        EXPECT_GE(gPolls, kFrames);
        EXPECT_LT(gPolls, kWatchdogPolls) << "only the watchdog's click ended the movie";
        EXPECT_EQ(gSteps, 0);
        EXPECT_FALSE(_moviePlaying());
        EXPECT_TRUE(gameMovieIsSeen(3));
    }
}

TEST_F(GameMovieTest, SeenFlagsTravelWithTheSaveAsTheyAre)
{
    const unsigned char saved[GAME_MOVIE_COUNT] = { 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0,
        1 };
    memcpy(gGameMoviesSeen, saved, sizeof(saved));
    XFile *stream = fileOpen("movies.sav", "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(gameMoviesSave(stream), 0);
    fileClose(stream);
    // The file is the flags alone, one byte for each movie in order, with nothing before or after
    // them.
    EXPECT_EQ(readFileBytes(mDir.file("movies.sav")),
        std::vector<unsigned char>(saved, saved + GAME_MOVIE_COUNT));

    // The flags are cleared first, so the values compared below can only have come from the file.
    gameMoviesReset();
    EXPECT_FALSE(gameMovieIsSeen(0));
    stream = fileOpen("movies.sav", "rb");
    EXPECT_EQ(gameMoviesLoad(stream), 0);
    fileClose(stream);
    EXPECT_EQ(0, memcmp(gGameMoviesSeen, saved, sizeof(saved)));

    // A short read fails and changes nothing.
    mDir.write("short.sav", std::vector<unsigned char>(GAME_MOVIE_COUNT - 1, 1));
    stream = fileOpen("short.sav", "rb");
    EXPECT_EQ(gameMoviesLoad(stream), -1);
    fileClose(stream);
    EXPECT_EQ(0, memcmp(gGameMoviesSeen, saved, sizeof(saved)));

    EXPECT_EQ(gameMoviesInit(), 0);
    EXPECT_EQ(std::vector<unsigned char>(gGameMoviesSeen, gGameMoviesSeen + GAME_MOVIE_COUNT),
        std::vector<unsigned char>(GAME_MOVIE_COUNT, 0));
}

TEST_F(GameMovieTest, SubtitleFilesLiveInTheLanguageTextFolder)
{
    char intro[] = "art\\cuts\\intro.mve";
    EXPECT_STREQ(gameMovieBuildSubtitlesFilePath(intro), "text\\english\\cuts\\intro.SVE");
    settings.system.language = "german";
    char dotted[] = "art/german/cuts/a.b.mve";
    // The language comes from the settings, either kind of slash is accepted, and only the part
    // after the last dot is replaced.
    EXPECT_STREQ(gameMovieBuildSubtitlesFilePath(dotted), "text\\german\\cuts\\a.b.SVE");
    char bare[] = "noext";
    EXPECT_STREQ(gameMovieBuildSubtitlesFilePath(bare), "text\\german\\cuts\\noext.SVE");

    // The table: nine movies have their own subtitle palette.
    int own = 0;
    for (int movie = 0; movie < GAME_MOVIE_COUNT; movie++) {
        SCOPED_TRACE(movie);
        const char *name = gameMovieGetFileName(movie);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name + strlen(name) - 4, ".mve");
        // Any path other than the shared subtitle.pal counts as the movie's own.
        if (strcmp(gameMovieGetSubtitlePaletteFilePath(movie), "art\\cuts\\subtitle.pal") != 0) {
            own++;
        }
    }
    EXPECT_EQ(own, 9);
    EXPECT_EQ(gameMovieGetFileName(GAME_MOVIE_COUNT), nullptr);
}

}  // namespace
