/*
 * Plays one movie at a time from a chunked stream, through file-level state that its opcodes
 * share. _MVE_rmPrepMovie checks the header and loads the first chunk; _MVE_rmStepMovie then runs
 * opcodes, reading further chunks on the way, until one completes a frame, ends the stream or
 * fails. Palette opcodes fill _pal_tbl, audio opcodes fill a sound ring, and video data is decoded
 * into a pair of surfaces that the frame opcode passes to the show callback. The memory and read
 * procedures must be set before preparing a movie, and the free procedure must still be set when
 * _MVE_ReleaseMem runs.
 */
#include "movie_lib.h"

#include <algorithm>
#include <string.h>

#include "audio_engine.h"
#include "compat.h"
#include "debug.h"
#include "movie_block_decoder.h"

// Stream layout, little-endian:
//   0   20  "Corvantis MVE File" 0x1A 0x00
//   20  2   header size, 26
//   22  2   version, 0x0100
//   24  2   check value, 0x1133
//   26  4   header of the first chunk
// Chunk: u16 body length, u16 type (ignored), body. Each read takes the body and the header of
// the next chunk. Body: opcodes, each u16 payload length, u8 opcode, u8 version, payload.

namespace {

struct MovieIoBuffer {
    unsigned char *data;
    size_t capacity;  // bytes
    // Set when data came from gMovieLibMallocProc, and so must go back through gMovieLibFreeProc.
    bool owned;
};

}  // namespace

static constexpr char MOVIE_LIB_SIGNATURE[20] = "Corvantis MVE File\x1A";
static constexpr int MOVIE_LIB_HEADER_SIZE = 26;
static constexpr int MOVIE_LIB_FIRST_READ = MOVIE_LIB_HEADER_SIZE + 4;
// Spare bytes per allocation, so slightly larger chunks reuse the buffer: a request for 1000 bytes
// allocates 1100, and a later one for 1080 fits.
static constexpr size_t MOVIE_LIB_READ_SLACK = 100;
// Frames larger than this are refused rather than allocated: movies are screen-sized.
static constexpr int MOVIE_LIB_MAX_FRAME_SIDE = 2048;
static constexpr uint64_t MOVIE_LIB_MAX_AUDIO_RING = 16 * 1024 * 1024;
// A ring must hold one 16-bit stereo sample; a smaller request plays the movie silently.
static constexpr unsigned int MOVIE_LIB_MIN_AUDIO_RING = 4;
// The audio wait gives up after this long, so a stalled device cannot hold the movie forever.
static constexpr uint32_t MOVIE_LIB_MAX_AUDIO_WAIT = 1000;  // ms
// A frame period from the file beyond this would freeze the game in the busy wait.
static constexpr int64_t MOVIE_LIB_MAX_FRAME_PERIOD = 1000000;  // us

static void _do_nothing_2(SDL_Surface *, int, int, int, int, int, int, int, int);

static int _io_handle;
static MovieIoBuffer _io_mem_buf;
// Kept apart from the I/O buffer because reading the announced chunk overwrites or frees that
// buffer.
static unsigned char _io_next_hdr[4];
// Start of the current chunk's body inside _io_mem_buf; stale after the next ioRead.
static unsigned char *_rm_p;
static size_t _rm_len;                 // offset of the next opcode in the current chunk
static size_t gMovieChunkLength;       // bytes of the current chunk's body
static bool gMovieChunkNoShow;         // a 0x0E came in this chunk
static const uint8_t *gMovieChunkMap;  // the last 0x0F of this chunk
static size_t gMovieChunkMapLength;
static int _rm_active;
// A negative _rm_dx or _rm_dy centres the frame on that axis.
static int _rm_dx;
static int _rm_dy;
// One bit of 32; audio frames whose track mask lacks it are skipped.
static unsigned int _rm_track_bit;
static int _rm_FrameCount;
static int _rm_FrameDropCount;

static MovieLibReadProc *gMovieLibReadProc;
static MovieLibMallocProc *gMovieLibMallocProc;
static MovieLibFreeProc *gMovieLibFreeProc;
static MovieLibPaletteEntriesProc *_pal_SetPalette;
// Never null, so showFrame calls it without a check.
static MovieShowFrameProc *_sf_ShowFrame = _do_nothing_2;
static MovieLibTimeProc *gMovieLibTimeProc;

static int _sf_ScreenWidth = 640;
static int _sf_ScreenHeight = 480;
static int gMveSkipPaletteBlank;
static int gMveShowMode = 4;  // 3 or 4

// Bytes per row, not pixels: a 640-pixel true-colour movie has 1280 here.
int _mveBW;
int _mveBH;
uint8_t gMveLineMultiplier = 1;
static int gMveTrueColor;
// Surface 1 is decoded into and shown. Surface 2 holds the earlier frame once opVideoData has
// swapped them.
SDL_Surface *gMovieSdlSurface1;
SDL_Surface *gMovieSdlSurface2;
uint8_t *gMovieDirectDrawSurfaceBuffer1;
uint8_t *gMovieDirectDrawSurfaceBuffer2;
// Byte offset of a row step, indexed by a signed byte: entry 1 is one row down, entry 255 one row
// up.
int gMveRowOffsets[256];
int gMveDirtyX;
int gMveDirtyY;
int gMveDirtyWidth;
int gMveDirtyHeight;

unsigned char _pal_tbl[768];
static unsigned char _palette_entries1[768];  // stays black

static int _sync_active;
// Times are kept negated so that now plus the value is negative while there is still time. A
// deadline at 5000000 us is stored as -5000000; at 4990000 us the sum is -10000, so 10 ms remain.
static int64_t _sync_wait_quanta;  // minus the frame period, us
static int64_t _sync_time;         // minus the next frame's deadline, us
static int _sync_late;
// Set when a frame was dropped; it keeps the next sync from marking another frame late, so two
// drops never follow each other directly.
static int _sync_FrameDropped;

static int gMveSoundBuffer = -1;
static unsigned int gMveBufferBytes;  // ring size, a multiple of 4
static bool gMveSound16Bit;
static bool _snd_comp;  // stereo
static bool _snd_buf;   // compressed
static unsigned int gMveSoundWritePos;
// Ring offsets where the queued audio frames start. Equal read and write indexes mean an empty
// queue, so one slot stays unused.
static unsigned int gMveSoundFramePositions[MOVIE_LIB_SOUND_FRAME_POSITIONS];
static int gMveSoundReadIndex;        // 0..59
static int gMveSoundWriteIndex;       // 0..59
static unsigned int _gSoundTimeBase;  // output bytes of the last audio frame
static int gMovieLibVolume = 128;
static int gMovieLibPan;

// clang-format off
const int16_t gMveAudioDeltas[256] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 47, 51, 56, 61,
    66, 72, 79, 86, 94, 102, 112, 122, 133, 145, 158, 173, 189, 206, 225, 245,
    267, 292, 318, 348, 379, 414, 452, 493, 538, 587, 640, 699, 763, 832, 908, 991,
    1081, 1180, 1288, 1405, 1534, 1673, 1826, 1993, 2175, 2373, 2590, 2826, 3084, 3365, 3672, 4008,
    4373, 4772, 5208, 5683, 6202, 6767, 7385, 8059, 8794, 9597, 10472, 11428, 12471, 13609, 14851, 16206,
    17685, 19298, 21060, 22981, 25078, 27367, 29864, 32589, -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1,
    1, 1, 5481, 10503, 15105, 19322, 23186, 26728, 29973, -32589, -29864, -27367, -25078, -22981, -21060, -19298,
    -17685, -16206, -14851, -13609, -12471, -11428, -10472, -9597, -8794, -8059, -7385, -6767, -6202, -5683, -5208, -4772,
    -4373, -4008, -3672, -3365, -3084, -2826, -2590, -2373, -2175, -1993, -1826, -1673, -1534, -1405, -1288, -1180,
    -1081, -991, -908, -832, -763, -699, -640, -587, -538, -493, -452, -414, -379, -348, -318, -292,
    -267, -245, -225, -206, -189, -173, -158, -145, -133, -122, -112, -102, -94, -86, -79, -72,
    -66, -61, -56, -51, -47, -43, -42, -41, -40, -39, -38, -37, -36, -35, -34, -33,
    -32, -31, -30, -29, -28, -27, -26, -25, -24, -23, -22, -21, -20, -18, -19, -17,
    -16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1,
};

// clang-format on

static void _do_nothing_2(SDL_Surface *, int, int, int, int, int, int, int, int) { }

// Builds the value byte by byte, so neither alignment nor the host's byte order matters.
static unsigned int readU16(const unsigned char *bytes)
{
    return (unsigned int)bytes[0] | ((unsigned int)bytes[1] << 8);
}

static uint32_t readU32(const unsigned char *bytes)
{
    return (uint32_t)readU16(bytes) | ((uint32_t)readU16(bytes + 2) << 16);
}

static int64_t syncNow()
{
    uint32_t ms = gMovieLibTimeProc != nullptr ? gMovieLibTimeProc() : compat_timeGetTime();
    // Widened before multiplying: in 32 bits the microseconds would overflow after about 71
    // minutes.
    return (int64_t)ms * 1000;
}

// Raw 32-bit milliseconds: an unsigned difference of two readings stays right even when the
// counter wraps between them.
static uint32_t clockMs()
{
    return gMovieLibTimeProc != nullptr ? gMovieLibTimeProc() : compat_timeGetTime();
}

// Waits until now + offset (us) is no longer negative, asleep on the real clock and spinning on
// a test's; that sum, how late the wait ended. The test clock's wait moves it on as a sleep
// would, so it stands for the real one there.
static int64_t syncWaitUntil(int64_t offset)
{
    int64_t value;
    while ((value = syncNow() + offset) < 0) {
        if (gMovieLibTimeProc == nullptr
            && (!compatTimeIsReplaced() || compatTestClockIsActive())) {
            // Rounds up to whole milliseconds, 2500 us to 3 ms, since rounding down would turn the
            // last fraction into a wait of 0.
            compatWait((uint32_t)((-value + 999) / 1000));
        }
    }
    return value;
}

// Waits for the deadline of the current frame.
static void syncWaitDeadline()
{
    if (_sync_active) {
        syncWaitUntil(_sync_time);
    }
}

// Circular range [from, to) of a ring; empty when from == to.
static bool inRing(unsigned int value, unsigned int from, unsigned int to)
{
    if (from <= to) {
        return value >= from && value < to;
    }
    // The range crosses the ring's end: from 900 to 100 in a ring of 1000, 950 and 50 are inside
    // and 500 is not.
    return value >= from || value < to;
}

static unsigned int ringMod(int64_t value)
{
    int64_t size = gMveBufferBytes;
    // The % operator keeps the sign of a negative value, hence the second step: -100 in a ring of
    // 1000 gives 900. The size must not be zero, which holds while a sound buffer exists.
    return (unsigned int)(((value % size) + size) % size);
}

static void freeSurfaces()
{
    if (gMovieSdlSurface1 != nullptr) {
        SDL_FreeSurface(gMovieSdlSurface1);
        gMovieSdlSurface1 = nullptr;
    }
    if (gMovieSdlSurface2 != nullptr) {
        SDL_FreeSurface(gMovieSdlSurface2);
        gMovieSdlSurface2 = nullptr;
    }
    // These point into the pixels of the surfaces just freed.
    gMovieDirectDrawSurfaceBuffer1 = nullptr;
    gMovieDirectDrawSurfaceBuffer2 = nullptr;
}

static void releaseSoundBuffer()
{
    if (gMveSoundBuffer != -1) {
        audioEngineSoundBufferStop(gMveSoundBuffer);
        audioEngineSoundBufferRelease(gMveSoundBuffer);
        gMveSoundBuffer = -1;
    }
}

// Reads length bytes into the I/O buffer, growing it when needed; null when memory or the
// stream fails.
static unsigned char *ioRead(size_t length)
{
    if (_io_mem_buf.capacity < length) {
        // Growing does not keep the old contents, so pointers into the buffer, such as _rm_p and
        // gMovieChunkMap, go stale here.
        if (_io_mem_buf.owned && _io_mem_buf.data != nullptr && gMovieLibFreeProc != nullptr) {
            gMovieLibFreeProc(_io_mem_buf.data);
        }
        // Emptied before the allocation, so a failure leaves no freed pointer to be used or freed
        // again.
        _io_mem_buf.data = nullptr;
        _io_mem_buf.capacity = 0;
        _io_mem_buf.owned = false;
        if (gMovieLibMallocProc == nullptr) {
            return nullptr;
        }
        _io_mem_buf.data = (unsigned char *)gMovieLibMallocProc(length + MOVIE_LIB_READ_SLACK);
        if (_io_mem_buf.data == nullptr) {
            return nullptr;
        }
        _io_mem_buf.capacity = length + MOVIE_LIB_READ_SLACK;
        _io_mem_buf.owned = true;
    }

    // The read is all or nothing: no byte count comes back, just success or failure.
    if (gMovieLibReadProc == nullptr
        || !gMovieLibReadProc(_io_handle, _io_mem_buf.data, (unsigned int)length)) {
        return nullptr;
    }
    return _io_mem_buf.data;
}

// Reads the chunk announced by _io_next_hdr and keeps the header found after it.
static bool readChunk()
{
    // Taken before ioRead, with 4 more bytes requested for the following header. A body is at most
    // 65535 bytes, which bounds the buffer.
    size_t bodyLength = readU16(_io_next_hdr);
    unsigned char *body = ioRead(bodyLength + 4);
    if (body == nullptr) {
        return false;
    }
    memcpy(_io_next_hdr, body + bodyLength, 4);
    _rm_p = body;
    _rm_len = 0;
    gMovieChunkLength = bodyLength;
    // A no-show mark or decoding map counts for its own chunk alone, and the old map pointed into
    // the buffer just overwritten.
    gMovieChunkNoShow = false;
    gMovieChunkMap = nullptr;
    gMovieChunkMapLength = 0;
    return true;
}

// The buffer is freed by whichever procedure is installed at that time, so change the pair after
// _MVE_ReleaseMem, or keep it compatible with the old one.
void movieLibSetMemoryProcs(MovieLibMallocProc *mallocProc, MovieLibFreeProc *freeProc)
{
    gMovieLibMallocProc = mallocProc;
    gMovieLibFreeProc = freeProc;
}

void movieLibSetReadProc(MovieLibReadProc *readProc)
{
    gMovieLibReadProc = readProc;
}

// With null, palette changes are still collected in _pal_tbl but not sent anywhere.
void movieLibSetPaletteEntriesProc(MovieLibPaletteEntriesProc *proc)
{
    _pal_SetPalette = proc;
}

void _MVE_sfCallbacks(MovieShowFrameProc *proc)
{
    _sf_ShowFrame = proc != nullptr ? proc : _do_nothing_2;
}

// Null goes back to compat_timeGetTime. Waits spin rather than sleep on a custom procedure, so its
// time must advance by itself.
void movieLibSetTimeProc(MovieLibTimeProc *proc)
{
    gMovieLibTimeProc = proc;
}

void _MVE_sfSVGA(
    int width, int height, int a3, int a4, int a5, int a6, int a7, int a8, int skipPaletteBlank)
{
    (void)a3;
    (void)a4;
    (void)a5;
    (void)a6;
    (void)a7;
    (void)a8;
    _sf_ScreenWidth = width;
    _sf_ScreenHeight = height;
    gMveSkipPaletteBlank = skipPaletteBlank;
}

int movieLibSetShowMode(int mode)
{
    // Mode 3 widens the displayed strip by a third and any other value counts as 4; see showFrame.
    gMveShowMode = mode == 3 ? 3 : 4;
    return gMveShowMode;
}

void movieLibSetVolume(int volume)
{
    // Remembered even without a buffer, because opInitAudio applies it to each one it creates.
    gMovieLibVolume = volume;
    if (gMveSoundBuffer != -1) {
        audioEngineSoundBufferSetVolume(gMveSoundBuffer, volume);
    }
}

void movieLibSetPan(int pan)
{
    gMovieLibPan = pan;
    if (gMveSoundBuffer != -1) {
        audioEngineSoundBufferSetPan(gMveSoundBuffer, pan);
    }
}

void _MVE_rmCallbacks(MovieLibRmCallbackProc *proc)
{
    (void)proc;
}

// The frame count includes dropped and unshown frames. Both counts survive the end of the movie
// and restart when the next one is prepared.
void _MVE_rmFrameCounts(int *frameCountPtr, int *frameDropCountPtr)
{
    *frameCountPtr = _rm_FrameCount;
    *frameDropCountPtr = _rm_FrameDropCount;
}

// Sets the format _MVE_sndAdd decodes to; opInitAudio overwrites it from the stream.
void movieLibSetSoundFormat(bool sixteenBit, bool stereo, bool compressed)
{
    gMveSound16Bit = sixteenBit;
    _snd_comp = stereo;
    _snd_buf = compressed;
}

// Fills exactly length bytes of out and moves source and sourceLeft past what it used. For
// compressed sound, the returned state packs the last left sample in the low 16 bits and the right
// one in the high 16, so a frame split in two can go on in a second call with first false.
int _MVE_sndAdd(unsigned char *out, const unsigned char **source, size_t *sourceLeft,
    unsigned int length, int state, bool first)
{
    // Silence is the middle of the range: 0 for signed 16-bit samples, 0x80 for unsigned 8-bit
    // ones.
    int silence = gMveSound16Bit ? 0 : 0x80;
    if (source == nullptr || *source == nullptr) {
        memset(out, silence, length);
        return state;
    }

    const unsigned char *in = *source;
    size_t left = *sourceLeft;
    unsigned int written = 0;

    if (!_snd_buf) {
        written = (unsigned int)(left < length ? left : length);
        memcpy(out, in, written);
        in += written;
        left -= written;
    } else {
        // A channel's sample lives in 16 bits and wraps around.
        uint16_t leftSample = (uint16_t)state;
        uint16_t rightSample = (uint16_t)((unsigned int)state >> 16);
        unsigned int step = _snd_comp ? 4 : 2;
        // A compressed frame begins with one plain 16-bit sample per channel; each later byte is
        // an index into the delta table.
        if (first) {
            if (length >= step && left >= step) {
                memcpy(out, in, step);
                leftSample = (uint16_t)readU16(in);
                if (_snd_comp) {
                    rightSample = (uint16_t)readU16(in + 2);
                }
                in += step;
                left -= step;
                written = step;
            } else {
                // Marking the output as full also makes the unit count below zero.
                written = length;  // no room for the starting samples: all silence
                memset(out, silence, length);
            }
        }
        // For 100 bytes of stereo, 4 are the starting samples, and the other 96 make 24 units that
        // take 48 source bytes.
        unsigned int units = (length - written) / step;
        size_t inPerUnit = _snd_comp ? 2 : 1;
        for (unsigned int unit = 0; unit < units && left >= inPerUnit; unit++) {
            // Byte 44 selects a delta of 47: a sample of 1000 becomes 1047, 0x0417, stored as 0x17
            // then 0x04.
            leftSample = (uint16_t)(leftSample + gMveAudioDeltas[in[0]]);
            out[written] = (unsigned char)leftSample;
            out[written + 1] = (unsigned char)(leftSample >> 8);
            if (_snd_comp) {
                rightSample = (uint16_t)(rightSample + gMveAudioDeltas[in[1]]);
                out[written + 2] = (unsigned char)rightSample;
                out[written + 3] = (unsigned char)(rightSample >> 8);
            }
            in += inPerUnit;
            left -= inPerUnit;
            written += step;
        }
        state = _snd_comp ? (int)(((uint32_t)rightSample << 16) | leftSample) : (int)leftSample;
    }

    // Covers a source that ran out early and a tail too short for a whole unit.
    if (written < length) {
        memset(out + written, silence, length - written);
    }
    *source = in;
    *sourceLeft = left;
    return state;
}

// Returns 0, or an error code after ending a movie that was still active. That one cannot go on
// anyway, as its chunk lived in the buffer this call reads into.
int _MVE_rmPrepMovie(int key, int x, int y, char track)
{
    _io_handle = key;
    _rm_dx = x;
    _rm_dy = y;
    // The mask keeps the shift within 0 to 31; track 0 selects bit 0.
    _rm_track_bit = 1u << ((unsigned char)track & 31);

    unsigned char *header = ioRead(MOVIE_LIB_FIRST_READ);
    // The 20 compared bytes are the 18 letters and spaces, 0x1A, and the literal's own terminating
    // zero.
    if (header == nullptr || memcmp(header, MOVIE_LIB_SIGNATURE, 20) != 0
        || readU16(header + 20) != MOVIE_LIB_HEADER_SIZE || readU16(header + 22) != 0x0100
        || readU16(header + 24) != 0x1133) {
        if (_rm_active) {
            _MVE_rmEndMovie();
        }
        return MOVIE_LIB_BAD_HEADER;
    }

    // Must come before readChunk, which takes the chunk's length from here and reuses the buffer
    // that header points into.
    memcpy(_io_next_hdr, header + MOVIE_LIB_HEADER_SIZE, 4);
    if (!readChunk()) {
        if (_rm_active) {
            _MVE_rmEndMovie();
        }
        return MOVIE_LIB_READ_FAILED;
    }

    // Set only now that a chunk is loaded, since stepping relies on _rm_p.
    _rm_active = 1;
    _rm_FrameCount = 0;
    _rm_FrameDropCount = 0;
    _sync_late = 0;
    _sync_FrameDropped = 0;
    return 0;
}

// Gives the last frame its time on screen, then stops the sound. The surfaces and the I/O buffer
// stay until _MVE_ReleaseMem.
void _MVE_rmEndMovie()
{
    // Has to precede clearing _sync_active, or it would return without waiting.
    syncWaitDeadline();
    // The clock belongs to one movie: the next one starts its own.
    _sync_active = 0;
    releaseSoundBuffer();
    _rm_active = 0;
}

void _MVE_ReleaseMem()
{
    if (_rm_active) {
        _MVE_rmEndMovie();
    }
    if (_io_mem_buf.owned && _io_mem_buf.data != nullptr && gMovieLibFreeProc != nullptr) {
        gMovieLibFreeProc(_io_mem_buf.data);
    }
    if (_io_mem_buf.owned) {
        _io_mem_buf.data = nullptr;
        _io_mem_buf.capacity = 0;
        _io_mem_buf.owned = false;
    }
    // Both pointed into the I/O buffer.
    _rm_p = nullptr;
    gMovieChunkMap = nullptr;
    freeSurfaces();
}

void movieLibReset()
{
    // Comes first because it still needs the free procedure, the clock and the sound buffer id
    // that are cleared below.
    _MVE_ReleaseMem();

    _io_handle = 0;
    _io_mem_buf = MovieIoBuffer {};
    memset(_io_next_hdr, 0, sizeof(_io_next_hdr));
    _rm_p = nullptr;
    _rm_len = 0;
    gMovieChunkLength = 0;
    gMovieChunkNoShow = false;
    gMovieChunkMap = nullptr;
    gMovieChunkMapLength = 0;
    _rm_active = 0;
    _rm_dx = 0;
    _rm_dy = 0;
    _rm_track_bit = 0;
    _rm_FrameCount = 0;
    _rm_FrameDropCount = 0;

    gMovieLibReadProc = nullptr;
    gMovieLibMallocProc = nullptr;
    gMovieLibFreeProc = nullptr;
    _pal_SetPalette = nullptr;
    _sf_ShowFrame = _do_nothing_2;
    gMovieLibTimeProc = nullptr;

    _sf_ScreenWidth = 640;
    _sf_ScreenHeight = 480;
    gMveSkipPaletteBlank = 0;
    gMveShowMode = 4;

    _mveBW = 0;
    _mveBH = 0;
    gMveLineMultiplier = 1;
    gMveTrueColor = 0;
    memset(gMveRowOffsets, 0, sizeof(gMveRowOffsets));
    gMveDirtyX = 0;
    gMveDirtyY = 0;
    gMveDirtyWidth = 0;
    gMveDirtyHeight = 0;
    memset(_pal_tbl, 0, sizeof(_pal_tbl));

    _sync_active = 0;
    _sync_wait_quanta = 0;
    _sync_time = 0;
    _sync_late = 0;
    _sync_FrameDropped = 0;

    gMveSoundBuffer = -1;
    gMveBufferBytes = 0;
    gMveSound16Bit = false;
    _snd_comp = false;
    _snd_buf = false;
    gMveSoundWritePos = 0;
    memset(gMveSoundFramePositions, 0, sizeof(gMveSoundFramePositions));
    gMveSoundReadIndex = 0;
    gMveSoundWriteIndex = 0;
    _gSoundTimeBase = 0;
    gMovieLibVolume = 128;
    gMovieLibPan = 0;
}

static void opCreateTimer(const unsigned char *payload, size_t length)
{
    if (length < 6) {
        return;
    }
    int64_t rate = readU16(payload);
    int64_t subdivision = readU16(payload + 4);
    // Adds half a subdivision to the product. A rate of 8341 with a subdivision of 8 gives 66728 +
    // 4 = 66732 us, about 15 frames a second.
    int64_t period = rate * subdivision + subdivision / 2;
    if (period > MOVIE_LIB_MAX_FRAME_PERIOD) {
        debugPrint("MVE: frame period of %lld us clamped to %lld us\n", (long long)period,
            (long long)MOVIE_LIB_MAX_FRAME_PERIOD);
        period = MOVIE_LIB_MAX_FRAME_PERIOD;
    }
    int64_t quanta = -period;
    // A stream may repeat its timer; restarting it for the same period would shift the running
    // deadline.
    if (_sync_active && quanta == _sync_wait_quanta) {
        return;
    }
    // Lets the current frame finish under the old period before the new one takes over.
    syncWaitDeadline();
    _sync_wait_quanta = quanta;
    _sync_active = 1;
    // Puts the first deadline one period from now.
    _sync_time = quanta - syncNow();
}

static void opInitAudio(const unsigned char *payload, size_t length, int version)
{
    // Version 0 carries the buffer size in 16 bits, later versions in 32, hence 8 or 10 bytes.
    if (length < (version >= 1 ? 10u : 8u)) {
        return;
    }
    releaseSoundBuffer();

    unsigned int flags = readU16(payload + 2);
    int rate = (int)readU16(payload + 4);
    uint64_t requested = version >= 1 ? readU32(payload + 6) : readU16(payload + 6);
    // Half as much again as requested, rounded down to a multiple of 4: 22050 gives 33075, then
    // 33072. Computed in 64 bits because a large 32-bit request would overflow.
    uint64_t ring = (requested + requested / 2) & ~(uint64_t)3;

    gMveSound16Bit = (flags & 0x02) != 0;
    _snd_comp = (flags & 0x01) != 0;
    // The compression flag counts from version 1 on.
    _snd_buf = version >= 1 && (flags & 0x04) != 0;
    gMveSoundReadIndex = 0;
    gMveSoundWriteIndex = 0;

    if (ring < MOVIE_LIB_MIN_AUDIO_RING || ring > MOVIE_LIB_MAX_AUDIO_RING) {
        debugPrint("MVE: audio buffer of %llu bytes refused; playing without sound\n",
            (unsigned long long)ring);
        // The old buffer is already released, so gMveSoundBuffer is -1 and the audio opcodes pass
        // over the sound from here on.
        gMveBufferBytes = 0;
        return;
    }
    gMveBufferBytes = (unsigned int)ring;

    gMveSoundBuffer = audioEngineCreateSoundBuffer(
        gMveBufferBytes, gMveSound16Bit ? 16 : 8, _snd_comp ? 2 : 1, rate);
    if (gMveSoundBuffer == -1) {
        return;
    }
    audioEngineSoundBufferSetVolume(gMveSoundBuffer, gMovieLibVolume);
    audioEngineSoundBufferSetPan(gMveSoundBuffer, gMovieLibPan);
    gMveSoundWritePos = 0;
}

// Paces one frame: waits for the clock, then for the sound to come near this frame's audio, then
// starts or stops the ring as needed and moves on to the next queued audio frame.
static void opFrameSync()
{
    int64_t lateness = 0;
    if (_sync_active) {
        // A quarter period past the deadline.
        lateness = syncWaitUntil(_sync_time + (_sync_wait_quanta >> 2));
        // Steps from the old deadline rather than from now, so small delays do not add up.
        _sync_time += _sync_wait_quanta;
    }

    // Late means over half a period beyond the point waited for. With 66732 us that is 33366 us
    // past the quarter mark, so 50049 us past the deadline. opShowFrame may then drop the frame.
    _sync_late = lateness > -_sync_wait_quanta / 2 && !_sync_FrameDropped;
    _sync_FrameDropped = 0;

    if (gMveSoundBuffer == -1) {
        return;
    }

    unsigned int status;
    unsigned int playPos;
    unsigned int writePos;
    unsigned int frameStart;
    bool waited = false;
    uint32_t waitStart = clockMs();
    for (;;) {
        if (!audioEngineSoundBufferGetStatus(gMveSoundBuffer, &status)
            || !audioEngineSoundBufferGetCurrentPosition(gMveSoundBuffer, &playPos, nullptr)) {
            return;
        }
        writePos = gMveSoundWritePos;
        frameStart = gMveSoundFramePositions[gMveSoundReadIndex];
        // One audio frame ahead of this frame's start. With frames of 1470 bytes and a start at
        // 5880 this is 4410: while playback is at 3000 and writing at 8820 it is still unplayed,
        // so the loop goes on until playback passes it.
        unsigned int before = ringMod((int64_t)frameStart - _gSoundTimeBase);
        // A stopped buffer is not waited for, as its position would not move.
        if ((status & AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING) == 0
            || !inRing(before, playPos, writePos)) {
            break;
        }
        waited = true;
        if (clockMs() - waitStart > MOVIE_LIB_MAX_AUDIO_WAIT) {
            break;
        }
    }

    if (waited) {
        _sync_active = 1;
        // The sound held the picture back, so the clock is set anew: the next deadline is one and
        // a quarter periods from now, 83415 us for a period of 66732.
        _sync_time = _sync_wait_quanta + (_sync_wait_quanta >> 2) - syncNow();
    }

    if ((status & AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING) == 0) {
        // Playback starts here, at this frame's own audio, provided that audio lies in the part
        // written but not yet played.
        if (inRing(frameStart, playPos, writePos)) {
            if (!audioEngineSoundBufferSetCurrentPosition(gMveSoundBuffer, frameStart)
                || !audioEngineSoundBufferPlay(
                    gMveSoundBuffer, AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING)) {
                return;
            }
        }
    } else {
        unsigned int end = ringMod((int64_t)frameStart + _gSoundTimeBase);
        // In a ring of 33072 with playback at 3000 and writing at 8820, 5820 bytes are queued and
        // 27251 free, capped to 16536. The limit is then 3000 - 16536, wrapped to 19536. A frame
        // ending at 7350 keeps playing; one ending anywhere from 8820 up to 19536 stops the ring.
        unsigned int free = gMveBufferBytes - 1 - ringMod((int64_t)writePos - playPos);
        if (free > gMveBufferBytes / 2) {
            free = gMveBufferBytes / 2;
        }
        unsigned int limit = ringMod((int64_t)playPos - free);
        if (inRing(end, writePos, limit)) {
            // The written audio ran out.
            audioEngineSoundBufferStop(gMveSoundBuffer);
        }
    }

    // With an empty queue the index stays put, or it would overtake the write index and make the
    // queue look full of old entries.
    if (gMveSoundReadIndex != gMveSoundWriteIndex) {
        gMveSoundReadIndex = (gMveSoundReadIndex + 1) % MOVIE_LIB_SOUND_FRAME_POSITIONS;
    }
}

static void opInitVideo(const unsigned char *payload, size_t length, int version)
{
    size_t needed = version >= 2 ? 8 : (version >= 1 ? 6 : 4);
    if (length < needed) {
        return;
    }
    // Done before the size is checked, so a refused size leaves no surfaces, and showing and
    // decoding then do nothing.
    freeSurfaces();

    int widthBlocks = (int)readU16(payload);
    int heightBlocks = (int)readU16(payload + 2);
    // Just the low byte is kept; a multiplier that becomes 0 gives a height of 0 and is refused
    // below.
    gMveLineMultiplier = version >= 1 ? (uint8_t)readU16(payload + 4) : 1;
    int trueColor = version >= 2 ? (int)readU16(payload + 6) : 0;
    // Sizes come in blocks of 8 pixels: 80 by 60 blocks with a multiplier of 1 make 640 by 480.
    _mveBW = 8 * widthBlocks;
    _mveBH = 8 * heightBlocks * gMveLineMultiplier;
    if (_mveBW <= 0 || _mveBH <= 0 || _mveBW > MOVIE_LIB_MAX_FRAME_SIDE
        || _mveBH > MOVIE_LIB_MAX_FRAME_SIDE) {
        debugPrint("MVE: frame of %d x %d refused\n", _mveBW, _mveBH);
        _mveBW = 0;
        _mveBH = 0;
        return;
    }

    for (SDL_Surface **surface : { &gMovieSdlSurface1, &gMovieSdlSurface2 }) {
        // True colour uses 16-bit pixels with five bits per channel; otherwise a pixel is an 8-bit
        // palette index.
        if (trueColor) {
            *surface = SDL_CreateRGBSurface(0, _mveBW, _mveBH, 16, 0x7C00, 0x03E0, 0x001F, 0);
        } else {
            *surface = SDL_CreateRGBSurface(0, _mveBW, _mveBH, 8, 0, 0, 0, 0);
        }
        if (*surface == nullptr) {
            // Both surfaces exist or neither does, so the first is freed when the second fails.
            freeSurfaces();
            return;
        }
    }

    gMveTrueColor = trueColor;
    if (trueColor) {
        // From pixels to bytes; this must follow the creation of the surfaces, which needs pixels,
        // and precede the row offsets, which need bytes.
        _mveBW *= 2;
    }
    for (int index = 0; index < 256; index++) {
        gMveRowOffsets[index] = (index < 128 ? index : index - 256) * _mveBW;
    }
}

static void setPalette(unsigned char *palette, int first, int count)
{
    if (_pal_SetPalette != nullptr) {
        _pal_SetPalette(palette, first, count);
    }
}

static void showFrame()
{
    if (gMovieSdlSurface1 == nullptr) {
        return;
    }
    // Rounds the width to a multiple of 16 plus 12. A row of 640 bytes gives 628, 624, then 636 in
    // mode 4, and 853, 841, 832, then 844 in mode 3.
    int strip = ((4 * _mveBW / gMveShowMode - 12) & ~15) + 12;
    int x;
    if (_rm_dx < 0) {
        // In true colour strip and x are in bytes, so the strip is halved to pixels for centring
        // and the result doubled.
        x = gMveTrueColor ? ((_sf_ScreenWidth - (strip >> 1)) >> 1) * 2
                          : (_sf_ScreenWidth - strip) / 2;
    } else {
        x = gMveTrueColor ? _rm_dx * 2 : _rm_dx;
    }
    // Aligns x down to 4 bytes: a strip of 636 on a 640-wide screen starts at 2, which becomes 0.
    x &= ~3;
    int y = _rm_dy < 0 ? (_sf_ScreenHeight - _mveBH) / 2 : _rm_dy;

    // Mode 4 passes on the changed rectangle; mode 3 passes the whole strip from column 0, limited
    // to the changed rows.
    if (gMveShowMode == 4) {
        _sf_ShowFrame(gMovieSdlSurface1, _mveBW, _mveBH, gMveDirtyX, gMveDirtyY, gMveDirtyWidth,
            gMveDirtyHeight, x, y);
    } else {
        _sf_ShowFrame(
            gMovieSdlSurface1, _mveBW, _mveBH, 0, gMveDirtyY, strip, gMveDirtyHeight, x, y);
    }
}

// Counts the frame and sets the palette around showing or dropping it.
static void opShowFrame(const unsigned char *payload, size_t length, int version)
{
    _rm_FrameCount++;

    // Fields missing from a short payload read as 0, which means no palette change.
    int first = length >= 2 ? (int)readU16(payload) : 0;
    int count = length >= 4 ? (int)readU16(payload + 2) : 0;
    bool noShow = version >= 1 && length >= 6 && readU16(payload + 4) != 0;
    // Palette writes stay inside the 256 entries.
    if (first > 255) {
        first = 0;
        count = 0;
    } else if (count > 256 - first) {
        // For example, 100 entries from 200 on are cut to 56.
        count = 256 - first;
    }

    if (!gMveTrueColor) {
        // When the palette changes, the affected entries go black first, so the old picture is not
        // seen in new colours; the real ones follow after the frame. Without a blank, _pal_tbl
        // goes out at once.
        if (count == 0 || gMovieChunkNoShow || gMveSkipPaletteBlank) {
            setPalette(_pal_tbl, first, count);
        } else {
            setPalette(_palette_entries1, first, count);
        }
    }

    if (gMovieChunkNoShow) {
        return;
    }

    // A late frame that changes the palette is still shown, since the picture on screen was made
    // for the old colours.
    if (_sync_late && count == 0) {
        _sync_FrameDropped = 1;
        _rm_FrameDropCount++;
    } else if (!noShow) {
        showFrame();
    }

    // Undoes the blanking above, even when the noShow flag kept the frame itself off the screen.
    if (count != 0 && !gMveSkipPaletteBlank && !gMveTrueColor) {
        setPalette(_pal_tbl, first, count);
    }
}

static void opAudioFrame(const unsigned char *payload, size_t length, bool silence)
{
    if (length < 6 || (readU16(payload + 2) & _rm_track_bit) == 0) {
        return;
    }
    unsigned int outLength = readU16(payload + 4);
    // Recorded before the checks below, so opFrameSync sees this length even when the frame is not
    // stored.
    _gSoundTimeBase = outLength;
    if (gMveSoundBuffer == -1) {
        return;
    }
    if (outLength > gMveBufferBytes) {
        debugPrint("MVE: audio frame of %u bytes dropped: the ring holds %u\n", outLength,
            gMveBufferBytes);
        return;
    }
    // The queue is full when the write index is just behind the read index, such as 59 against 0.
    // One step further would make them equal, which means empty.
    if (gMveSoundWriteIndex
        == (gMveSoundReadIndex + MOVIE_LIB_SOUND_FRAME_POSITIONS - 1)
            % MOVIE_LIB_SOUND_FRAME_POSITIONS) {
        return;
    }
    if (!audioEngineSoundBufferGetCurrentPosition(gMveSoundBuffer, nullptr, nullptr)) {
        return;
    }

    void *region1;
    void *region2;
    unsigned int bytes1;
    unsigned int bytes2;
    // A frame crossing the ring's end comes back as two regions: 1470 bytes at 32000 in a ring of
    // 33072 split into 1072 and 398, and the next write starts at 398.
    if (!audioEngineSoundBufferLock(gMveSoundBuffer, gMveSoundWritePos, outLength, &region1,
            &bytes1, &region2, &bytes2, 0)) {
        return;
    }

    const unsigned char *source = silence ? nullptr : payload + 6;
    size_t sourceLeft = silence ? 0 : length - 6;
    unsigned int start = gMveSoundWritePos;
    int state = _MVE_sndAdd((unsigned char *)region1, &source, &sourceLeft, bytes1, 0, true);
    gMveSoundWritePos += bytes1;
    if (region2 != nullptr && bytes2 != 0) {
        // The starting samples occur once per frame, so this call reads them only if the first
        // region was empty.
        _MVE_sndAdd((unsigned char *)region2, &source, &sourceLeft, bytes2, state, bytes1 == 0);
        gMveSoundWritePos = bytes2;
    }
    // Keeps the position below the ring size when a frame ends exactly at the end.
    if (gMveSoundWritePos == gMveBufferBytes) {
        gMveSoundWritePos = 0;
    }
    audioEngineSoundBufferUnlock(gMveSoundBuffer, region1, bytes1, region2, bytes2);

    gMveSoundFramePositions[gMveSoundWriteIndex] = start;
    gMveSoundWriteIndex = (gMveSoundWriteIndex + 1) % MOVIE_LIB_SOUND_FRAME_POSITIONS;
}

// Writes rows x columns entries from first, rows first; entries past 255 are not written.
static void synthesizePaletteGroup(int first, int rows, int columns, bool redRows)
{
    if (rows == 0 || columns == 0) {
        return;
    }
    for (int row = 0; row < rows; row++) {
        // 64 bits, because two 16-bit factors from the file can overflow an int.
        int64_t rowStart = first + (int64_t)row * columns;
        if (rowStart > 255) {
            break;
        }
        // A single row or column has nowhere to step to: it takes the first value.
        int rowValue = rows > 1 ? 63 * row / (rows - 1) : 0;
        for (int column = 0; column < columns && rowStart + column <= 255; column++) {
            // Blue climbs to 39 at most, from 63 * 5 / 8. With 8 columns, column 3 gives 27 and
            // then 16.
            int blue = (columns > 1 ? 63 * column / (columns - 1) : 0) * 5 / 8;
            unsigned char *entry = _pal_tbl + (rowStart + column) * 3;
            entry[0] = (unsigned char)(redRows ? rowValue : 0);
            entry[1] = (unsigned char)(redRows ? 0 : rowValue);
            entry[2] = (unsigned char)blue;
        }
    }
}

static void opSetPalette(const unsigned char *payload, size_t length)
{
    if (length < 4) {
        return;
    }
    size_t first = readU16(payload);
    size_t count = readU16(payload + 2);
    if (first > 255) {
        return;
    }
    // Limited by the table and by the payload: from entry 250 at most 6 fit, and a payload of 100
    // bytes holds 32. The colours reach the screen when opShowFrame sends them.
    count = std::min({ count, 256 - first, (length - 4) / 3 });
    memcpy(_pal_tbl + first * 3, payload + 4, count * 3);
}

static void opVideoData(const unsigned char *payload, size_t length)
{
    if (length < 14 || gMovieSdlSurface1 == nullptr || gMovieSdlSurface2 == nullptr) {
        return;
    }
    // The map has to come earlier in the same chunk, as readChunk clears it.
    if (gMovieChunkMap == nullptr) {
        debugPrint("MVE: video data without a decoding map skipped\n");
        return;
    }
    int x = (int)readU16(payload + 4);
    int y = (int)readU16(payload + 6);
    int w = (int)readU16(payload + 8);
    int h = (int)readU16(payload + 10);
    // Bit 0 turns the last decoded frame into the reference in surface 2 and lets the new one
    // overwrite the older surface.
    if ((readU16(payload + 12) & 0x01) != 0) {
        SDL_Surface *swap = gMovieSdlSurface1;
        gMovieSdlSurface1 = gMovieSdlSurface2;
        gMovieSdlSurface2 = swap;
    }

    if (SDL_LockSurface(gMovieSdlSurface1) != 0) {
        return;
    }
    if (SDL_LockSurface(gMovieSdlSurface2) != 0) {
        SDL_UnlockSurface(gMovieSdlSurface1);
        return;
    }
    // gMveRowOffsets assumes rows exactly _mveBW bytes apart, so a surface with padded rows is not
    // decoded into.
    if (!gMveTrueColor && gMovieSdlSurface1->pitch == _mveBW
        && gMovieSdlSurface2->pitch == _mveBW) {
        // Fetched anew under the lock, because the surfaces may have been swapped or recreated
        // since the last frame.
        gMovieDirectDrawSurfaceBuffer1 = (uint8_t *)gMovieSdlSurface1->pixels;
        gMovieDirectDrawSurfaceBuffer2 = (uint8_t *)gMovieSdlSurface2->pixels;
        _nfPkDecomp(gMovieChunkMap, gMovieChunkMapLength, payload + 14, length - 14, x, y, w, h);
    }
    SDL_UnlockSurface(gMovieSdlSurface2);
    SDL_UnlockSurface(gMovieSdlSurface1);
}

// Returns 0 after a frame opcode; any other result means there is no frame to wait for.
int _MVE_rmStepMovie()
{
    if (!_rm_active) {
        return MOVIE_LIB_NOT_ACTIVE;
    }

    for (;;) {
        // Cannot go below zero: the check below keeps each opcode inside the chunk, so _rm_len
        // never passes its length.
        size_t left = gMovieChunkLength - _rm_len;
        const unsigned char *header = _rm_p + _rm_len;
        size_t length = left >= 4 ? readU16(header) : 0;
        // With 10 bytes left, 4 are the opcode's header and its payload may take 6 at most.
        if (left < 4 || length > left - 4) {
            debugPrint("MVE: opcode runs past the end of its chunk\n");
            _MVE_rmEndMovie();
            return MOVIE_LIB_READ_FAILED;
        }
        int opcode = header[2];
        int version = header[3];
        const unsigned char *payload = header + 4;
        size_t next = _rm_len + 4 + length;

        switch (opcode) {
            case 0x00:
                // Leaves the movie active and the position unchanged, so another step gives the
                // same result until _MVE_rmEndMovie is called.
                return MOVIE_LIB_END_OF_STREAM;
            case 0x01:
                if (!readChunk()) {
                    debugPrint("MVE: the next chunk cannot be read\n");
                    _MVE_rmEndMovie();
                    return MOVIE_LIB_READ_FAILED;
                }
                // Skips the update at the end of the loop: readChunk has set _rm_len to 0, and
                // next belongs to the old chunk.
                continue;
            case 0x02:
                opCreateTimer(payload, length);
                break;
            case 0x03:
                opInitAudio(payload, length, version);
                break;
            case 0x04:
                opFrameSync();
                break;
            case 0x05:
                opInitVideo(payload, length, version);
                break;
            case 0x07:
                opShowFrame(payload, length, version);
                // Stored before leaving, or the next step would run the same frame opcode again.
                _rm_len = next;
                return 0;
            case 0x08:
            case 0x09:
                opAudioFrame(payload, length, opcode == 0x09);
                break;
            case 0x0B:
                // Two groups of first entry, rows and columns, 6 bytes each: red rows, then green.
                if (length >= 12) {
                    synthesizePaletteGroup((int)readU16(payload), (int)readU16(payload + 2),
                        (int)readU16(payload + 4), true);
                    synthesizePaletteGroup((int)readU16(payload + 6), (int)readU16(payload + 8),
                        (int)readU16(payload + 10), false);
                }
                break;
            case 0x0C:
                opSetPalette(payload, length);
                break;
            case 0x0E:
                // Affects a frame opcode that follows in this chunk, not one before it.
                gMovieChunkNoShow = true;
                break;
            case 0x0F:
                gMovieChunkMap = payload;
                gMovieChunkMapLength = length;
                break;
            case 0x11:
                if (version >= 3) {
                    opVideoData(payload, length);
                }
                break;
        }
        // Opcodes without a case are stepped over by their length.
        _rm_len = next;
    }
}
