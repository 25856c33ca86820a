#pragma once
// How many of the audio engine's eight sound buffers are free: sounds hold one each while
// loaded, so the count tells which sounds are still alive.

int engineBuffersFree();  // takes every free buffer, counts them and gives them back
