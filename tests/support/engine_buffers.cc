/*
 * Creates small buffers until the engine answers -1, then releases each index it got and returns
 * their number.
 */
#include "engine_buffers.h"

#include <vector>

#include "audio_engine.h"

int engineBuffersFree()
{
    std::vector<int> taken;
    int index;
    while ((index = audioEngineCreateSoundBuffer(16, 16, 1, 22050)) != -1) {
        taken.push_back(index);
    }
    for (int each : taken) {
        audioEngineSoundBufferRelease(each);
    }
    return (int)taken.size();
}
