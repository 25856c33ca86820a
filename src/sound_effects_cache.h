#pragma once
// Recently used sound effects kept compressed in a keyed cache (keyed by their tag in the
// effects list), and the sound layer's seven file hooks over them through four open slots.

// cacheSize in bytes, above 262144; a null folder is an empty one. 0, or -1 with nothing kept.
int soundEffectsCacheInit(int cacheSize, const char *effectsPath);
void soundEffectsCacheExit();
bool soundEffectsCacheInitialized();
void soundEffectsCacheFlush();  // frees the effects no slot holds

// A slot handle 0..3, or -1 (unknown name, cache failure, or all four slots busy).
int soundEffectsCacheFileOpen(const char *fname, int *sampleRate);
int soundEffectsCacheFileClose(int handle);                                         // 0, or -1
int soundEffectsCacheFileRead(int handle, void *buffer, unsigned int size);         // bytes, or -1
int soundEffectsCacheFileWrite(int handle, const void *buffer, unsigned int size);  // -1
long soundEffectsCacheFileSeek(int handle, long offset, int origin);  // new position, or -1
long soundEffectsCacheFileTell(int handle);                           // or -1
long soundEffectsCacheFileLength(int handle);                         // decoded bytes, or 0
