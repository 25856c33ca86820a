#pragma once
// The sound-effects folder's files with their decoded and file sizes, read from
// "SNDLIST.LST" in that folder or, when it is missing, built by scanning the folder and
// written there. Entries are sorted by name without regard to case; entry i has tag 2 x (i + 1).

// compression 1: the folder's *.ACM files; 0: its *.SND files. 0, or 1 on failure.
int soundEffectsListInit(const char *effectsPath, int compression, int debugLevel);
void soundEffectsListExit();

// 0, or 1 when the name is not the folder followed by a listed file.
int soundEffectsListGetTag(const char *name, int *tagPtr);
// 0 and folder + name in a block freed with internal_free; 2 for a bad tag, 1 without memory.
int soundEffectsListGetFilePath(int tag, char **pathPtr);
int soundEffectsListGetDataSize(int tag, int *sizePtr);  // 0, or 2 for a bad tag
int soundEffectsListGetFileSize(int tag, int *sizePtr);  // 0, or 2 for a bad tag
bool soundEffectsListIsValidTag(int tag);
