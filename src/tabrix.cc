#include "tabrix.h"

void tabrixInit() { }

void tabrixReset() { }

void tabrixOpen(int) { }

int tabrixSave(XFile *)
{
    return 0;
}

int tabrixLoad(XFile *)
{
    return 0;
}
