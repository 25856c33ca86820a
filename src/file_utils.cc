#include "file_utils.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "compat.h"

static constexpr size_t FILE_COPY_BLOCK_SIZE = 0xFFFF;
// Below zlib's input buffer (8 KB): a block goes through it as its bytes one by one did, so the
// compressed file comes out the same.
static constexpr size_t FILE_COPY_GZIP_BLOCK_SIZE = 4096;

static FileSyncProc *gFileSyncProc;  // null: fsync

// A file shorter than the two magic bytes is not gzip.
static bool fileIsGzipped(FILE *stream)
{
    int magic[2];
    magic[0] = fgetc(stream);
    magic[1] = fgetc(stream);
    rewind(stream);
    return magic[0] == 0x1F && magic[1] == 0x8B;
}

// A failed write is reported: a save slot copied short must not pass as a good copy.
static int fileCopy(const char *existingFilePath, const char *newFilePath)
{
    FILE *in = compat_fopen(existingFilePath, "rb");
    if (in == nullptr) {
        return -1;
    }

    FILE *out = compat_fopen(newFilePath, "wb");
    if (out == nullptr) {
        fclose(in);
        return -1;
    }

    int rc = 0;
    unsigned char *buffer = (unsigned char *)malloc(FILE_COPY_BLOCK_SIZE);
    if (buffer == nullptr) {
        rc = -1;
    }

    while (rc == 0) {
        size_t bytesRead = fread(buffer, 1, FILE_COPY_BLOCK_SIZE, in);
        if (bytesRead == 0) {
            if (ferror(in)) {
                rc = -1;
            }
            break;
        }
        if (fwrite(buffer, 1, bytesRead, out) != bytesRead) {
            rc = -1;
        }
    }

    free(buffer);
    fclose(in);
    if (fclose(out) != 0) {
        rc = -1;
    }
    return rc;
}

int fileCopyDecompressed(const char *existingFilePath, const char *newFilePath)
{
    FILE *stream = compat_fopen(existingFilePath, "rb");
    if (stream == nullptr) {
        return -1;
    }
    bool gzipped = fileIsGzipped(stream);
    fclose(stream);

    if (!gzipped) {
        return fileCopy(existingFilePath, newFilePath);
    }

    gzFile in = compat_gzopen(existingFilePath, "rb");
    if (in == nullptr) {
        return -1;
    }

    FILE *out = compat_fopen(newFilePath, "wb");
    if (out == nullptr) {
        gzclose(in);
        return -1;
    }

    int rc = 0;
    unsigned char buffer[FILE_COPY_GZIP_BLOCK_SIZE];
    int got;
    while ((got = gzread(in, buffer, sizeof(buffer))) > 0) {
        if (fwrite(buffer, 1, (size_t)got, out) != (size_t)got) {
            rc = -1;
            break;
        }
    }

    // A damaged stream ends early: do not hand back half a file as a good one.
    int gzError = Z_OK;
    gzerror(in, &gzError);
    if (gzError != Z_OK && gzError != Z_STREAM_END) {
        rc = -1;
    }

    gzclose(in);
    if (fclose(out) != 0) {
        rc = -1;
    }
    return rc;
}

int fileCopyCompressed(const char *existingFilePath, const char *newFilePath)
{
    FILE *in = compat_fopen(existingFilePath, "rb");
    if (in == nullptr) {
        return -1;
    }

    if (fileIsGzipped(in)) {
        fclose(in);
        return fileCopy(existingFilePath, newFilePath);
    }

    gzFile out = compat_gzopen(newFilePath, "wb");
    if (out == nullptr) {
        fclose(in);
        return -1;
    }

    int rc = 0;
    unsigned char buffer[FILE_COPY_GZIP_BLOCK_SIZE];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), in)) > 0) {
        if (gzwrite(out, buffer, (unsigned)got) != (int)got) {
            rc = -1;
            break;
        }
    }
    if (ferror(in)) {
        rc = -1;
    }

    fclose(in);
    if (gzclose(out) != Z_OK) {
        rc = -1;
    }
    return rc;
}

int _gzdecompress_file(const char *existingFilePath, const char *newFilePath)
{
    return fileCopyDecompressed(existingFilePath, newFilePath);
}

int fileSync(int fd)
{
    return gFileSyncProc != nullptr ? gFileSyncProc(fd) : fsync(fd);
}

void fileSetSyncProc(FileSyncProc *proc)
{
    gFileSyncProc = proc;
}
