#pragma once
// Sound files through the file layer: small integer handles that present ACM files as
// seekable streams of 16-bit PCM, installed as the sound layer's default file hooks.

// filePath holds COMPAT_MAX_PATH bytes and may be rewritten (the default query renames the
// file to its .raw twin); true when the file is ACM-compressed.
typedef bool(AudioQueryCompressedFunc)(char *filePath);

// Null installs the default query. Returns soundSetDefaultFileIO's result.
int audioInit(AudioQueryCompressedFunc *isCompressedProc);
void audioExit();  // closes handles still open

// Handles count from 1; -1 when the file cannot be opened. A compressed file writes its
// sample rate through sampleRate.
int audioOpen(const char *fname, int *sampleRate);
int audioClose(int handle);
int audioRead(int handle, void *buffer, unsigned int size);         // bytes, or -1 for a bad handle
int audioWrite(int handle, const void *buffer, unsigned int size);  // refused: 0
// origin 0 start, 1 current, 2 end; the new position, or -1.
long audioSeek(int handle, long offset, int origin);
long audioTell(int handle);
long audioGetSize(int handle);  // decoded bytes of a compressed file
