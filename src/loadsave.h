#pragma once
// Saving and loading games. Until it lands no game is ever being loaded.

bool _isLoadingGame();

// Removes <master_patches>\<folder><name> (folder with its trailing backslash); 0, or -1 when
// it was not removed. The name must be a plain file name and the folder stay inside the patches
// folder: anything else is refused with -1.
int _MapDirEraseFile_(const char *folder, const char *name);
