// Input: the bytes of a subtitle file, read from a scratch file the way the movie player reads it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>

#include "db.h"
#include "movie.h"

static std::string gPath;

static void removeFile()
{
    unlink(gPath.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (gPath.empty()) {
        char pattern[] = "/tmp/movie_subtitles_fuzz_XXXXXX";
        int fd = mkstemp(pattern);
        if (fd == -1) {
            abort();
        }
        close(fd);
        gPath = pattern;
        atexit(removeFile);
    }

    FILE *out = fopen(gPath.c_str(), "wb");
    if (out == nullptr) {
        abort();
    }
    if (size != 0 && fwrite(data, 1, size, out) != size) {
        abort();
    }
    fclose(out);

    XFile *stream = fileOpen(gPath.c_str(), "r");
    if (stream == nullptr) {
        abort();
    }
    int lines = -1;
    MovieSubtitleListNode *head = movieParseSubtitles(stream, &lines);
    fileClose(stream);

    int nodes = 0;
    for (MovieSubtitleListNode *node = head; node != nullptr; node = node->next) {
        // Every text is the rest of one line: bounded, with no line breaks left in it.
        size_t length = strlen(node->text);
        if (length > 258 || strchr(node->text, '\n') != nullptr) {
            abort();
        }
        nodes++;
    }
    if (lines < nodes) {
        abort();
    }
    movieFreeSubtitleList(head);
    return 0;
}
