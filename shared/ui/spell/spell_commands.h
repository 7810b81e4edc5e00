// The commands of the spell-check and thesaurus dialogs, as sets of visible commands.
#pragma once

#include <QFlags>

// Each command has its own bit, so a set is their sum: kChangingSpellCommands is 4 + 8 + 32 = 44.
// The value 0 is no command, which the dialog uses for "nothing chosen yet".
enum TSpellDialogCommand : unsigned {
  sdcIgnore = 1u << 0,
  sdcIgnoreAll = 1u << 1,
  sdcChange = 1u << 2,
  sdcChangeAll = 1u << 3,
  sdcAdd = 1u << 4,
  sdcAutoCorrect = 1u << 5,
  sdcUndo = 1u << 6,
  sdcHelp = 1u << 7,
  sdcClose = 1u << 8,
};
Q_DECLARE_FLAGS(TSpellDialogCommands, TSpellDialogCommand)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSpellDialogCommands)

inline constexpr TSpellDialogCommands kAllSpellDialogCommands{sdcIgnore | sdcIgnoreAll | sdcChange | sdcChangeAll | sdcAdd |
                                                              sdcAutoCorrect | sdcUndo | sdcHelp | sdcClose};
// The commands that change the checked text.
inline constexpr TSpellDialogCommands kChangingSpellCommands{sdcChange | sdcChangeAll | sdcAutoCorrect};

// These bits overlap those of the spell commands (tdcReplace and sdcIgnoreAll are both 2), so the
// two kinds of set must stay apart; the separate flag types see to that.
enum TThesaurusDialogCommand : unsigned {
  tdcLookup = 1u << 0,
  tdcReplace = 1u << 1,
  tdcClose = 1u << 2,
};
Q_DECLARE_FLAGS(TThesaurusDialogCommands, TThesaurusDialogCommand)
Q_DECLARE_OPERATORS_FOR_FLAGS(TThesaurusDialogCommands)

inline constexpr TThesaurusDialogCommands kAllThesaurusCommands{tdcLookup | tdcReplace | tdcClose};
