/*
 * Checks the PCX decoder and the data file functions built on it against files written to a
 * temporary folder. Most tests build a file in memory, write it through mDir, read it back and
 * compare pixels, size and palette with known values; one test compares with an outside decoder
 * instead. The decoder tests go through decode(), whose outputs start at odd values so that an
 * untouched output can be told from a written one. The loader, the name mangler and the colour
 * table are global, so the fixture resets them after each test.
 */
#include "pcx.h"

#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "datafile.h"
#include "db.h"
#include "debug_capture.h"
#include "memory.h"
#include "pcx_writer.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Independent reader: Pillow decodes every file named on its command line into name.idx
// (indexes) and name.pal (768 palette bytes). It also writes the Pillow-made files.
const char *kPillowScript = R"(import random, sys
from PIL import Image

def save(name, size, data, palette):
    image = Image.new('P', size)
    image.putpalette(palette)
    image.putdata(data)
    image.save(name)

random.seed(20)
save('pil_odd.pcx', (13, 3), [(i * 37) % 256 for i in range(39)], [(i * 7) % 256 for i in range(768)])
save('pil_one.pcx', (1, 1), [200], [(255 - i) % 256 for i in range(768)])
big = []
for y in range(480):
    for x in range(640):
        big.append(random.randrange(256) if (x // 40 + y // 30) % 2 else (y * 3 + x // 64) % 256)
save('pil_big.pcx', (640, 480), big, [random.randrange(256) for i in range(768)])

for name in sys.argv[1:]:
    image = Image.open(name)
    assert image.mode == 'P', name
    open(name + '.idx', 'wb').write(image.tobytes())
    open(name + '.pal', 'wb').write(bytes(image.getpalette()[:768]))
)";

// Values wrap at 256: with seed 3, index 51 gives 258, stored as 2. Two seeds less than 256 apart
// give palettes that differ in every byte, so a comparison shows which one was read.
Bytes testPalette(int seed)
{
    Bytes palette(PCX_PALETTE_SIZE);
    for (size_t index = 0; index < palette.size(); index++) {
        palette[index] = (unsigned char)(index * 5 + seed);
    }
    return palette;
}

// The decoded image, its size and the palette buffer after the read (pre-filled with 0xEE).
struct Decoded {
    bool ok = false;
    // No image has a negative size, so -7 surviving a refused read proves that the outputs were
    // left alone.
    int width = -7;
    int height = -7;
    Bytes pixels;
    Bytes palette = Bytes(PCX_PALETTE_SIZE, 0xEE);
};

// Copies the pixels into a vector and frees the decoder's buffer at once, so tests can fail or
// return early without leaking it. After a refusal ok is false, pixels is empty and the other
// fields hold whatever pcxRead left in them.
Decoded decode(const std::string &path)
{
    Decoded result;
    unsigned char *pixels =
        pcxRead(path.c_str(), &result.width, &result.height, result.palette.data());
    if (pixels != nullptr) {
        result.ok = true;
        result.pixels.assign(pixels, pixels + (size_t)result.width * result.height);
        internal_free(pixels);
    }
    return result;
}

// Works on its own copy of the file, so the caller's bytes stay as they were. The marker is a
// parameter so that a full-length palette can be put behind a wrong one.
Bytes withTrailer(Bytes file, unsigned char marker, const Bytes &palette)
{
    file.push_back(marker);
    file.insert(file.end(), palette.begin(), palette.end());
    return file;
}

class PcxTest : public testing::Test {
protected:
    // Runs after failed assertions too, so a test that stops halfway does not leave its loader,
    // mangler or colour table to the next one.
    void TearDown() override
    {
        datafileSetNameMangler(datafileDefaultNameManglerImpl);
        datafileSetLoader(nullptr);
        memcpy(_colorTable, mSavedColorTable.data(), mSavedColorTable.size());
    }

    void SetUp() override
    {
        // The save must come before the loop below overwrites the table, as TearDown copies this
        // back.
        mSavedColorTable.assign(_colorTable, _colorTable + COLOR_TABLE_SIZE);
        // Distinct neighbours, so a wrongly built index shows.
        for (int index = 0; index < COLOR_TABLE_SIZE; index++) {
            // 131 is odd, so the low byte takes 256 different values over each block of 256
            // entries, and the shifted part sets blocks apart: entry 0 holds 0, entry 1 holds 131
            // and entry 256 holds 1.
            _colorTable[index] = (unsigned char)((index * 131) ^ (index >> 8));
        }
    }

    TempDir mDir;
    Bytes mSavedColorTable;
};

TEST_F(PcxTest, DecodesFilesOfRealProducersLikeAnIndependentReader)
{
    mDir.write("gen.py", std::string(kPillowScript));
    // These three files must exist before the script runs, since it opens every name it is given.
    // A failure here ends the test, as nothing could be compared.
    ASSERT_EQ(runInFolder(mDir.path(),
                  "convert -size 7x5 gradient:red-blue -type Palette im_odd.pcx"
                  " && convert -size 1x1 xc:'#336699' -type Palette im_one.pcx"
                  " && convert -size 640x480 -seed 7 plasma:fractal -colors 256 -type Palette"
                  " im_big.pcx"),
        0);
    const char *files[] = { "im_odd.pcx", "im_one.pcx", "im_big.pcx", "pil_odd.pcx", "pil_one.pcx",
        "pil_big.pcx" };
    // Prefers the system's python3 where there is one and otherwise takes the first on the path.
    // The script writes the three pil_ files before its loop decodes all six, so one run both
    // makes and reads them.
    std::string command = "PY=python3; [ -x /usr/bin/python3 ] && PY=/usr/bin/python3; $PY gen.py";
    for (const char *file : files) {
        command += std::string(" ") + file;
    }
    ASSERT_EQ(runInFolder(mDir.path(), command), 0);

    for (const char *file : files) {
        SCOPED_TRACE(file);
        Bytes expected = readFileBytes(mDir.file(std::string(file) + ".idx"));
        Decoded image = decode(mDir.file(file));
        ASSERT_TRUE(image.ok);
        // Checked apart from the pixels, so that a wrong size is reported as such and not just as
        // a long list of differing bytes.
        EXPECT_EQ((size_t)image.width * image.height, expected.size());
        EXPECT_EQ(image.pixels, expected);
        EXPECT_EQ(image.palette, readFileBytes(mDir.file(std::string(file) + ".pal")));
    }
    EXPECT_EQ(decode(mDir.file("im_big.pcx")).width, 640);
    EXPECT_EQ(decode(mDir.file("pil_odd.pcx")).width, 13);  // 14 bytes a line in the file
}

// A byte with its two top bits set is a run: the low six bits count the copies of the next byte.
// Other bytes stand for themselves.
TEST_F(PcxTest, DecodesRunsAsCoded)
{
    struct Case {
        const char *name;
        int width;
        int height;
        int bytesPerLine;
        Bytes data;
        Bytes pixels;
    };

    // 0xC5 0x07 is five sevens, and 0xC6 0x07 fills a line of four and puts two more on the next.
    // 0xC0 0x09 yields nothing, but its value byte must still be skipped. The pixel value 0xC0
    // itself has to be coded as a run of one, 0xC1 0xC0. 0xFF 0x0A offers 63 tens where six are
    // needed, and the surplus is dropped.
    const Case cases[] = {
        { "run and literal", 6, 1, 6, { 0xC5, 0x07, 0x41 }, { 7, 7, 7, 7, 7, 0x41 } },
        { "run across the line end", 4, 2, 4, { 0xC6, 0x07, 0x01, 0x02 },
            { 7, 7, 7, 7, 7, 7, 1, 2 } },
        { "zero-length run", 3, 1, 3, { 0xC0, 0x09, 0x01, 0xC1, 0xC0, 0x02 }, { 1, 0xC0, 2 } },
        // Padding bytes beyond the width are covered by the next line.
        { "padded lines", 3, 2, 4, { 0x01, 0x02, 0x03, 0xC1, 0x63, 0x04, 0x05, 0x06, 0x00 },
            { 1, 2, 3, 4, 5, 6 } },
        { "long run over three lines", 2, 3, 2, { 0xFF, 0x0A }, { 10, 10, 10, 10, 10, 10 } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        PcxWriterOptions options;
        options.version = 3;
        // With the origin away from zero, the size comes out right only if it is taken as the
        // difference of the corners, not from the far corner alone.
        options.minX = -2;
        options.minY = 5;
        options.bytesPerLine = test.bytesPerLine;
        Bytes file = pcxHeaderBytes(test.width, test.height, options);
        file.insert(file.end(), test.data.begin(), test.data.end());
        Decoded image = decode(mDir.write("runs.pcx", file));
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, test.width);
        EXPECT_EQ(image.height, test.height);
        EXPECT_EQ(image.pixels, test.pixels);
        EXPECT_EQ(image.palette, Bytes(PCX_PALETTE_SIZE, 0xEE));  // version 3 has none
    }
}

// A palette that is not there is no error: all four files decode to the same pixels, and where the
// palette is not read the caller's buffer keeps its 0xEE bytes.
TEST_F(PcxTest, ReadsThePaletteOnlyFromVersion5FilesWithTheMarker)
{
    Bytes pixels = { 1, 2, 3, 4 };
    Bytes palette = testPalette(3);
    PcxWriterOptions version3;
    version3.version = 3;

    struct Case {
        const char *name;
        Bytes file;
        bool read;
    };

    // Each refused case breaks one condition. The second has a complete palette behind 11 instead
    // of the format's marker 12, and the last has a proper trailer but the wrong version.
    const Case cases[] = {
        { "version 5 with marker", pcxFileBytes(2, 2, pixels, palette), true },
        { "marker missing", withTrailer(pcxFileBytes(2, 2, pixels, {}), 11, palette), false },
        { "no trailer at all", pcxFileBytes(2, 2, pixels, {}), false },
        { "version 3", pcxFileBytes(2, 2, pixels, palette, version3), false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Decoded image = decode(mDir.write("palette.pcx", test.file));
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.pixels, pixels);
        EXPECT_EQ(image.palette, test.read ? palette : Bytes(PCX_PALETTE_SIZE, 0xEE));
    }
}

// Every refusal must leave the size and palette outputs as they were and log its own reason.
TEST_F(PcxTest, RefusesMalformedHeadersAndCutData)
{
    Bytes pixels(16 * 16, 9);
    auto header = [](int width, int height, int bytesPerLine, int planes = 1, int minX = 0) {
        PcxWriterOptions options;
        options.bytesPerLine = bytesPerLine;
        options.planes = planes;
        options.minX = minX;
        return pcxHeaderBytes(width, height, options);
    };
    // Gives the file some data after the header, so that the refusal comes from the header field
    // under test and not from an empty body.
    auto padded = [](Bytes file, size_t extra) {
        file.resize(file.size() + extra, 0x01);
        return file;
    };
    Bytes good = pcxFileBytes(16, 16, pixels, testPalette(1));
    Bytes negativeLine = header(8, 2, 8);
    // Bytes 66 and 67 hold the line length, low byte first, so 0xF8 0xFF is 0xFFF8, which is -8 as
    // a signed 16-bit number.
    negativeLine[66] = 0xF8;  // -8
    negativeLine[67] = 0xFF;

    struct Case {
        const char *name;
        Bytes file;
        const char *message;
    };

    // A run makes at most 63 pixels out of two bytes, so 1000 bytes can give 31500 at best, far
    // below the 256 million of a 16000 x 16000 image; that file is refused for its size alone. The
    // cut at 60 falls inside the 128-byte header, and the cut at 140 leaves 12 bytes of data.
    const Case cases[] = {
        { "header cut short", Bytes(good.begin(), good.begin() + 60), "header cut short" },
        { "maxX below minX", padded(header(-3, 4, 4), 64), "bad size" },
        { "zero height", padded(header(4, 0, 4), 64), "bad size" },
        { "too wide", padded(header(PCX_MAX_SIDE + 1, 1, 30000, 2, -20000), 4096), "bad size" },
        { "line shorter than the width", padded(header(8, 2, 6), 64), "less than the width" },
        { "negative bytes per line", padded(negativeLine, 64), "less than the width" },
        { "no planes", padded(header(8, 2, 8, 0), 64), "less than the width" },
        { "more than the file can hold", padded(header(16000, 16000, 16000), 1000),
            "too little data" },
        { "lines cut short", Bytes(good.begin(), good.begin() + 140), "image data cut short" },
        { "run value missing",
            [] {
                Bytes file = pcxHeaderBytes(4, 1);
                // Two literal pixels, then a run of two whose value byte lies past the end of the
                // file.
                file.insert(file.end(), { 0x01, 0x02, 0xC2 });
                return file;
            }(),
            "image data cut short" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A new capture for each case, so a message logged by an earlier one cannot satisfy this
        // check.
        DebugCapture capture;
        Decoded image = decode(mDir.write("bad.pcx", test.file));
        EXPECT_FALSE(image.ok);
        EXPECT_EQ(image.width, -7);
        EXPECT_EQ(image.height, -7);
        EXPECT_EQ(image.palette, Bytes(PCX_PALETTE_SIZE, 0xEE));
        EXPECT_TRUE(capture.contains(test.message)) << capture.text();
    }

    // A file that cannot be opened is refused silently, unlike a malformed one.
    DebugCapture capture;
    EXPECT_FALSE(decode(mDir.file("missing.pcx")).ok);
    EXPECT_EQ(capture.text(), "");
}

// Five threes do not fit a line of three, so the first call leaves two over. The second call
// delivers those before it reads the 4, and the third finds neither a pending run nor data and
// returns 0.
TEST_F(PcxTest, LineReaderKeepsTheRunBetweenCalls)
{
    Bytes file = { 0xC5, 0x03, 0x04 };
    XFile *stream = fileOpen(mDir.write("lines.bin", file).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    unsigned char line[3];
    EXPECT_EQ(pcxReadLine(line, 3, stream), 3);
    EXPECT_EQ(Bytes(line, line + 3), Bytes({ 3, 3, 3 }));
    EXPECT_EQ(pcxReadLine(line, 3, stream), 3);
    EXPECT_EQ(Bytes(line, line + 3), Bytes({ 3, 3, 4 }));
    EXPECT_EQ(pcxReadLine(line, 3, stream), 0);
    fileClose(stream);
}

// The loader's parameters have no room for a context, so the fake one takes its palette from here
// and records its calls here. The palette must be set before the loader runs.
Bytes gLoaderPalette;
std::vector<std::string> gLoaderCalls;

// Returns a 2 x 1 image with pixels 0 and 1 whatever the path, without opening a file. The buffer
// comes from internal_malloc because the receiver releases it with internal_free.
unsigned char *fakeLoader(const char *path, unsigned char *palette, int *widthPtr, int *heightPtr)
{
    gLoaderCalls.push_back(path);
    memcpy(palette, gLoaderPalette.data(), gLoaderPalette.size());
    *widthPtr = 2;
    *heightPtr = 1;
    unsigned char *pixels = (unsigned char *)internal_malloc(2);
    pixels[0] = 0;
    pixels[1] = 1;
    return pixels;
}

// Returns either a literal or its own argument, so there is nothing to free.
const char *redirect(const char *path)
{
    return strcmp(path, "alias.pcx") == 0 ? "a.PCX" : path;
}

TEST_F(PcxTest, ChoosesTheDecoderByTheMangledNamesExtension)
{
    ScopedChdir chdir(mDir.path());
    Bytes palette = testPalette(7);
    mDir.write("a.PCX", pcxFileBytes(2, 1, { 5, 6 }, palette));
    mDir.write("b.pcx", pcxFileBytes(1, 1, { 9 }, palette));
    // A seed other than the files' 7, so the palette shows which decoder supplied it.
    gLoaderPalette = testPalette(9);
    gLoaderCalls.clear();

    int width = -1;
    int height = -1;
    EXPECT_EQ(datafileReadRaw("image", &width, &height), nullptr);  // no loader yet
    EXPECT_EQ(datafileReadRaw("pcx", &width, &height), nullptr);
    EXPECT_EQ(width, -1);

    datafileSetLoader(fakeLoader);
    datafileSetNameMangler(redirect);

    struct Case {
        const char *name;
        int width;
        Bytes pixels;
        int loaderCalls;
        const Bytes *palette;
    };

    // The extension matches in either case, and alias.pcx yields the pixels of a.PCX. In
    // dir.pcx/none the .pcx belongs to the folder, so the loader gets it. The last two names need
    // no file, as the fake loader opens none.
    const Case cases[] = {
        { "a.PCX", 2, { 5, 6 }, 0, &palette },
        { "b.pcx", 1, { 9 }, 0, &palette },
        { "alias.pcx", 2, { 5, 6 }, 0, &palette },
        { "picture.frm", 2, { 0, 1 }, 1, &gLoaderPalette },
        { "dir.pcx/none", 2, { 0, 1 }, 1, &gLoaderPalette },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        gLoaderCalls.clear();
        unsigned char *pixels = datafileReadRaw(test.name, &width, &height);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, test.width);
        EXPECT_EQ(Bytes(pixels, pixels + width * height), test.pixels);
        // The palette sits in one shared buffer that later reads overwrite, so it is compared
        // before the next read.
        EXPECT_EQ(Bytes(datafileGetPalette(), datafileGetPalette() + 768), *test.palette);
        EXPECT_EQ((int)gLoaderCalls.size(), test.loaderCalls);
        internal_free(pixels);
    }
    // The fake loader is still set and would have returned an image, so null shows that a PCX that
    // cannot be read is not handed on to it.
    EXPECT_EQ(datafileReadRaw("missing.pcx", &width, &height), nullptr);

    // Only the palette is kept.
    int blocks = gMemoryBlocksCurrentCount;
    EXPECT_EQ(datafileReadPalette("b.pcx"), datafileGetPalette());
    EXPECT_EQ(Bytes(datafileGetPalette(), datafileGetPalette() + 768), palette);
    EXPECT_EQ(datafileReadPalette("missing.pcx"), nullptr);
    // An equal block count shows that the pixels decoded along the way were freed, in the failed
    // read as well.
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
}

TEST_F(PcxTest, RemapBuildsTheColourWithRedHighest)
{
    ScopedChdir chdir(mDir.path());
    Bytes palette(768, 0);

    struct Entry {
        int index;
        unsigned char rgb[3];
        int color;  // RGB555
    };

    // Each 8-bit component loses its low three bits. For entry 4, 8, 16 and 31 become 1, 2 and 3,
    // which makes table index 1024 + 64 + 3 = 1091.
    const Entry entries[] = {
        { 1, { 255, 0, 0 }, 0x7C00 },
        { 2, { 0, 255, 0 }, 0x03E0 },
        { 3, { 0, 0, 255 }, 0x001F },
        { 4, { 8, 16, 31 }, (1 << 10) | (2 << 5) | 3 },
        { 255, { 255, 255, 255 }, 0x7FFF },
    };
    Bytes pixels;
    for (const Entry &entry : entries) {
        memcpy(&palette[entry.index * 3], entry.rgb, 3);
        pixels.push_back((unsigned char)entry.index);
    }
    pixels.push_back(0);
    // Looked up like the others, 200 in each component would be 25, table index 26425, where SetUp
    // stored 76. A 0 in the result therefore means that the lookup was skipped.
    memset(&palette[0], 200, 3);  // index 0 stays transparent whatever its colour
    mDir.write("colours.pcx", pcxFileBytes((int)pixels.size(), 1, pixels, palette));

    int width;
    int height;
    unsigned char *mapped = datafileRead("colours.pcx", &width, &height);
    ASSERT_NE(mapped, nullptr);
    for (size_t index = 0; index < sizeof(entries) / sizeof(entries[0]); index++) {
        SCOPED_TRACE(entries[index].index);
        EXPECT_EQ(mapped[index], _colorTable[entries[index].color]);
    }
    EXPECT_EQ(mapped[pixels.size() - 1], 0);
    internal_free(mapped);

    // The same colours in 6-bit components.
    Bytes palette6(768);
    for (size_t index = 0; index < palette.size(); index++) {
        // Both forms reach the same five bits: 31 becomes 7 here and 3 after one more bit is
        // dropped, just as 31 >> 3 is 3.
        palette6[index] = palette[index] >> 2;
    }
    Bytes remapped = pixels;
    // Remaps in place, hence the copy of the indexes.
    datafileRemapFromPalette6(remapped.data(), palette6.data(), (int)remapped.size(), 1);
    for (size_t index = 0; index < sizeof(entries) / sizeof(entries[0]); index++) {
        EXPECT_EQ(remapped[index], _colorTable[entries[index].color]);
    }

    // The first colour of this palette is 2, 7, 12, which would map to table entry 1, holding 131,
    // if index 0 were looked up.
    mDir.write("zero.pcx", pcxFileBytes(5, 3, Bytes(15, 0), testPalette(2)));
    mapped = datafileRead("zero.pcx", &width, &height);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(Bytes(mapped, mapped + 15), Bytes(15, 0));
    internal_free(mapped);
}

// datafileLoad hands back the file's bytes undecoded, even under a .pcx name, and it too goes
// through the name mangler.
TEST_F(PcxTest, LoadsWholeFilesAndPacksLeadingPixels)
{
    ScopedChdir chdir(mDir.path());
    datafileSetNameMangler(redirect);
    Bytes file = pcxFileBytes(2, 1, { 5, 6 }, {});
    mDir.write("a.PCX", file);
    mDir.write("empty.bin", Bytes());
    int size = -1;
    unsigned char *data = datafileLoad("alias.pcx", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + size), file);
    internal_free(data);
    // An empty file gives a buffer and size 0, which sets it apart from a file that does not
    // exist, for which the result is null.
    data = datafileLoad("empty.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0);
    internal_free(data);
    EXPECT_EQ(datafileLoad("missing.bin", &size), nullptr);

    Bytes image = {
        1, 2, 0, 3,  //
        4, 5, 6, 7,  //
        8, 0, 0, 0,  //
        0, 9, 9, 9,  //
        7, 7, 7, 7,  //
    };
    int width = 4;
    int height = 5;
    // Each line gives its pixels up to the first 0, packed one after another: 1 2, then 4 5 6 7,
    // then 8. The 3 behind a 0 is lost, and the fourth line, which starts with 0, ends the
    // packing, so the sevens of the fifth are not taken. Width and height stay 4 and 5.
    datafileTrimImage(image.data(), &width, &height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 5);
    Bytes packed = { 1, 2, 4, 5, 6, 7, 8 };
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 7), packed);
    // Nothing is cleared behind the packed pixels: the old bytes from position 7 on are still
    // there.
    EXPECT_EQ(
        Bytes(image.begin() + 7, image.end()), Bytes({ 7, 8, 0, 0, 0, 0, 9, 9, 9, 7, 7, 7, 7 }));
}

}  // namespace
