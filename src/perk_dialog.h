#pragma once
// The perk dialog: the window over the editor that offers the perks a level earned, with the
// second choices of the perks that tag a skill or swap a trait.

// Over the editor in level-up mode: 1 a perk taken, 0 none (cancelled, refused, or a second
// choice cancelled: the perk stays owed), -1 when the dialog cannot be shown.
int perkDialogShow();

struct PerkDialogOption {
    int value;         // a perk, skill or trait
    const char *name;  // borrowed from its component
};

// The entries on show, sorted by name. The count is the tag-skill list's; for the trait lists 0
// asks for the player's own traits and any other value for the traits to take.
extern PerkDialogOption gPerkDialogOptionList[119];
extern int gPerkDialogOptionCount;
extern int gPerkDialogTopLine;      // the first entry shown
extern int gPerkDialogCurrentLine;  // the highlighted line from the top, 0..10
int perkDialogDrawPerks();          // the number of perks available
void perkDialogRefreshPerks();
void perkDialogRefreshSkills();
void perkDialogRefreshTraits();
// 0, or -1 when the picture cannot be locked or the description cannot be wrapped.
int perkDialogDrawCard(int frmId, const char *title, const char *rankText, char *description);
int perkDialogOptionCompare(const void *a, const void *b);  // byte-wise by name
