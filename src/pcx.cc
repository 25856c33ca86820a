#include "pcx.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "db.h"
#include "debug.h"
#include "memory.h"

// PCX file layout (16-bit words little-endian):
//   +0    u8  identifier, u8 version, u8 encoding, u8 bits per pixel
//   +4    s16 minX, minY, maxX, maxY (inclusive: width = maxX - minX + 1)
//   +12   s16 horizontal, vertical resolution
//   +16   48 bytes of 16-colour palette
//   +64   u8  reserved, u8 colour planes
//   +66   s16 bytes per line (per plane), s16 palette type
//   +70   s16 horizontal, vertical screen size
//   +74   54 bytes of filler
//   +128  scan lines: a byte 0xC0 | n repeats the next byte n times, any other byte is itself
//   end - 769: version 5 only, a 12 and 768 bytes of RGB palette

static unsigned char gPcxLastValue;      // the byte of the pending run
static unsigned char gPcxLastRunLength;  // 0..63 repeats still owed to the next line

// A run of two bytes gives at most 63 pixels: an image bigger than this cannot be in the file.
static constexpr int64_t PCX_MAX_BYTES_PER_DATA_BYTE = 32;
static constexpr size_t PCX_READ_CHUNK = 16384;

static int pcxReadWord(const unsigned char *bytes)
{
    return (short)(uint16_t)(bytes[0] | (bytes[1] << 8));
}

// Fills the line from the pending run and the coded bytes that nextByte gives (-1 at the end).
template <typename NextByte>
static int pcxDecodeLine(unsigned char *buffer, int length, NextByte &nextByte)
{
    int written = 0;
    while (written < length) {
        if (gPcxLastRunLength > 0) {
            int count = length - written < gPcxLastRunLength ? length - written : gPcxLastRunLength;
            memset(buffer + written, gPcxLastValue, (size_t)count);
            written += count;
            gPcxLastRunLength = (unsigned char)(gPcxLastRunLength - count);
            continue;
        }

        int code = nextByte();
        if (code < 0) {
            break;
        }
        if ((code & 0xC0) == 0xC0) {
            int value = nextByte();
            if (value < 0) {
                break;
            }
            gPcxLastValue = (unsigned char)value;
            gPcxLastRunLength = (unsigned char)(code & 0x3F);
        } else {
            gPcxLastValue = (unsigned char)code;
            buffer[written++] = (unsigned char)code;
        }
    }
    return written;
}

namespace {

// Hands out the file's bytes one at a time from a block read ahead.
struct PcxChunkReader {
    XFile *stream;
    size_t position;
    size_t end;
    unsigned char bytes[PCX_READ_CHUNK];

    int operator()()
    {
        if (position == end) {
            end = fileRead(bytes, 1, sizeof(bytes), stream);
            position = 0;
            if (end == 0) {
                return -1;
            }
        }
        return bytes[position++];
    }
};

}  // namespace

int pcxReadHeader(PcxHeader *header, XFile *stream)
{
    unsigned char bytes[PCX_HEADER_SIZE];
    if (fileRead(bytes, 1, sizeof(bytes), stream) != sizeof(bytes)) {
        return -1;
    }

    header->identifier = bytes[0];
    header->version = bytes[1];
    header->encoding = bytes[2];
    header->bitsPerPixel = bytes[3];
    header->minX = (short)pcxReadWord(bytes + 4);
    header->minY = (short)pcxReadWord(bytes + 6);
    header->maxX = (short)pcxReadWord(bytes + 8);
    header->maxY = (short)pcxReadWord(bytes + 10);
    header->horizontalResolution = (short)pcxReadWord(bytes + 12);
    header->verticalResolution = (short)pcxReadWord(bytes + 14);
    memcpy(header->palette, bytes + 16, sizeof(header->palette));
    header->reserved = bytes[64];
    header->planeCount = bytes[65];
    header->bytesPerLine = (short)pcxReadWord(bytes + 66);
    header->paletteType = (short)pcxReadWord(bytes + 68);
    header->horizontalScreenSize = (short)pcxReadWord(bytes + 70);
    header->verticalScreenSize = (short)pcxReadWord(bytes + 72);
    memcpy(header->filler, bytes + 74, sizeof(header->filler));
    return 0;
}

int pcxReadLine(unsigned char *buffer, int length, XFile *stream)
{
    auto nextByte = [stream]() { return fileReadChar(stream); };
    return pcxDecodeLine(buffer, length, nextByte);
}

int pcxReadPalette(PcxHeader *header, unsigned char *palette, XFile *stream)
{
    if (header->version != 5) {
        return 0;
    }

    long position = fileTell(stream);
    long size = fileGetSize(stream);
    if (position < 0 || size < PCX_PALETTE_SIZE + 1) {
        return 0;
    }

    int result = 0;
    if (fileSeek(stream, size - (PCX_PALETTE_SIZE + 1), SEEK_SET) == 0) {
        unsigned char marker;
        unsigned char entries[PCX_PALETTE_SIZE];
        if (fileRead(&marker, 1, 1, stream) == 1 && marker == 12
            && fileRead(entries, 1, sizeof(entries), stream) == sizeof(entries)) {
            memcpy(palette, entries, sizeof(entries));
            result = 1;
        }
    }
    fileSeek(stream, position, SEEK_SET);
    return result;
}

// Reads the header and the scan lines; null after logging what is wrong.
static unsigned char *pcxReadImage(
    const char *path, XFile *stream, PcxHeader *header, int *widthPtr, int *heightPtr)
{
    if (pcxReadHeader(header, stream) != 0) {
        debugPrint("pcxRead: %s: header cut short\n", path);
        return nullptr;
    }

    int width = header->maxX - header->minX + 1;
    int height = header->maxY - header->minY + 1;
    int lineLength = header->planeCount * header->bytesPerLine;
    if (width < 1 || height < 1 || width > PCX_MAX_SIDE || height > PCX_MAX_SIDE) {
        debugPrint("pcxRead: %s: bad size %d x %d\n", path, width, height);
        return nullptr;
    }
    // Lines are stored width bytes apart, so a shorter line would leave pixels unwritten.
    if (lineLength < width) {
        debugPrint(
            "pcxRead: %s: line length %d is less than the width %d\n", path, lineLength, width);
        return nullptr;
    }

    int64_t codedBytes = (int64_t)height * lineLength;
    long fileSize = fileGetSize(stream);
    if (fileSize < PCX_HEADER_SIZE
        || codedBytes > (fileSize - PCX_HEADER_SIZE) * PCX_MAX_BYTES_PER_DATA_BYTE) {
        debugPrint("pcxRead: %s: too little data for %d x %d\n", path, width, height);
        return nullptr;
    }

    // The last line's bytes beyond the width land past the packed image, so they need room.
    size_t bufferSize = (size_t)(height - 1) * (size_t)width + (size_t)lineLength;
    unsigned char *pixels = (unsigned char *)internal_malloc(bufferSize);
    if (pixels == nullptr) {
        debugPrint("pcxRead: %s: no memory for %d x %d\n", path, width, height);
        return nullptr;
    }
    PcxChunkReader reader;
    reader.stream = stream;
    reader.position = 0;
    reader.end = 0;

    gPcxLastValue = 0;
    gPcxLastRunLength = 0;
    for (int y = 0; y < height; y++) {
        if (pcxDecodeLine(pixels + (size_t)y * width, lineLength, reader) != lineLength) {
            debugPrint("pcxRead: %s: image data cut short\n", path);
            internal_free(pixels);
            return nullptr;
        }
    }

    *widthPtr = width;
    *heightPtr = height;
    return pixels;
}

unsigned char *pcxRead(const char *path, int *widthPtr, int *heightPtr, unsigned char *palette)
{
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return nullptr;
    }

    PcxHeader header;
    int width;
    int height;
    unsigned char *pixels = pcxReadImage(path, stream, &header, &width, &height);
    if (pixels != nullptr) {
        pcxReadPalette(&header, palette, stream);
        *widthPtr = width;
        *heightPtr = height;
    }
    fileClose(stream);
    return pixels;
}
