#pragma once
// Sound files straight from disk, for music that may live outside the archives: small integer
// handles that present ACM files as seekable streams of 16-bit PCM, installed as the sound
// layer's default file hooks.

// filePath holds COMPAT_MAX_PATH bytes and may be rewritten (the default query renames the
// file to its .raw twin); true when the file is ACM-compressed.
typedef bool(AudioFileQueryCompressedFunc)(char *filePath);

// Null installs the default query. Returns soundSetDefaultFileIO's result.
int audioFileInit(AudioFileQueryCompressedFunc *isCompressedProc);
void audioFileExit();  // closes handles still open

// Handles count from 1; -1 when the file cannot be opened or its name does not fit a path.
// A compressed file writes its sample rate through sampleRate.
int audioFileOpen(const char *fname, int *sampleRate);
int audioFileClose(int handle);
int audioFileRead(int handle, void *buffer, unsigned int size);  // bytes, or -1 for a bad handle
int audioFileWrite(int handle, const void *buffer, unsigned int size);  // refused: 0
// origin 0 start, 1 current, 2 end; the new position, or -1.
long audioFileSeek(int handle, long offset, int origin);
long audioFileTell(int handle);
long audioFileGetSize(int handle);  // decoded bytes of a compressed file
