#pragma once
// Named events: handler procedures registered under a name and run when the name is signalled.

struct Program;

static constexpr int NEVS_COUNT = 40;
static constexpr int NEVS_NAME_LENGTH = 34;  // longer names are stored cut

typedef void(NevsCallback)();

struct Nevs {
    bool used;
    char name[NEVS_NAME_LENGTH + 1];
    Program *program;
    int procedure;           // index in the program; 0 is none
    int keep;                // 0: removed after one run (an event); else stays (a handler)
    int pending;             // signals not yet handled
    bool busy;               // while its handler is being started
    NevsCallback *callback;  // runs instead of the procedure; registration sets none
};

// The table, or null before _nevs_initonce and after _nevs_close. For inspection.
const Nevs *nevsGetTable();

void _nevs_initonce();  // registers the program clean-up; allocates the table unless it exists
void _nevs_close();

// Before _nevs_initonce these end the process with status 99.
int _nevs_addevent(const char *name, Program *program, int procedure, int keep);  // 1: table full
int _nevs_clearevent(const char *name);                                           // 1: no such name
int _nevs_signal(const char *name);  // 1: unknown, busy or without a handler
void _nevs_update();                 // each record handles at most one signal per call
void _nevs_removeprogramreferences(Program *program);
