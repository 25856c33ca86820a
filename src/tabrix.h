#pragma once
// The wrist-computer screen. Until it lands it keeps no state.

void tabrixInit();
void tabrixReset();

// The wrist computer at its status page (0) or alarm clock (1); until it lands nothing shows.
void tabrixOpen(int intent);

struct XFile;
// Save handler 20; the record is empty.
int tabrixSave(XFile *stream);
int tabrixLoad(XFile *stream);
