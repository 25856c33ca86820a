// Writes the generated content set into a folder as the program finds it, so that the game can
// be started without its data:
//     ashvale_content [--pack] FOLDER
// --pack puts everything but the three configuration files into FOLDER/master.dat.
#include <stdio.h>
#include <string.h>
#include <string>

#include "content_writer.h"

int main(int argc, char **argv)
{
    bool packed = false;
    const char *folder = nullptr;
    for (int index = 1; index < argc; index++) {
        if (strcmp(argv[index], "--pack") == 0) {
            packed = true;
        } else if (folder == nullptr && argv[index][0] != '-') {
            folder = argv[index];
        } else {
            folder = nullptr;
            break;
        }
    }
    if (folder == nullptr) {
        fprintf(stderr, "usage: %s [--pack] FOLDER\n", argv[0]);
        return 2;
    }

    ContentSet content = contentBuild();
    if (!contentWriteGame(content, folder, packed)) {
        fprintf(stderr, "%s: could not write the content set into %s\n", argv[0], folder);
        return 1;
    }
    printf("%s: wrote %zu files %s %s\n", argv[0], content.files.size(),
        packed ? "(packed into master.dat) into" : "into", folder);
    return 0;
}
