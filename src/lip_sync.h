#pragma once
// Lip sync of the talking head with its speech. Until it lands no speech is loaded.

int lipsFree();  // frees the speech and its phoneme data; 0
