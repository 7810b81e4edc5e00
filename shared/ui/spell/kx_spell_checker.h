// TKxSpellChecker: the spell checker and thesaurus of the shared forms. GetSpellChecker() makes
// the process's one checker on first use; SharedUiModuleEnd() frees it. Use it on the UI thread.
//
// Set-up: spell-check key 118 (F7); configuration name "Corvana"; dictionary folder
// GetModuleDir() + "Dictionary\" (without a module folder: GetMakerCommonFilesDir() +
// "Zenthra\Dictionary\"), from which every hunspell pair is loaded, "en_US" first; the personal
// word list "%APPDATA%\Brindle\Corvana.dic" (the configuration name + ".dic"); the thesaurus
// "Roget.idx" and "Roget.dat" of the dictionary folder. Undo and help are not among the visible
// commands of the spell dialog.
//
// Dialogs run through KxRunModal. The spell dialog is modal when the modal setting is on (the
// default) or the control offers IModalSpellCheck.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <set>

#include "kx/guid.h"
#include "ui/spell/spell_commands.h"

class KxSpellDictionaries;
class KxSpellTarget;
class KxThesaurusData;
class QWidget;

// {8C2A2234-1CA1-475B-B86A-A07B4D528048}
inline constexpr IID IID_IModalSpellCheck = {0x8C2A2234, 0x1CA1, 0x475B, {0xA0, 0x7B, 0x4D, 0x52, 0x80, 0x48}};

// A control offering it (found by dynamic_cast) is checked with the dialog modal.
class IModalSpellCheck {
 protected:
  ~IModalSpellCheck() = default;
};

class TKxSpellChecker : public QObject {
 public:
  explicit TKxSpellChecker(QObject* owner = nullptr);
  ~TKxSpellChecker() override;

  uint16_t SpellCheckKey() const { return spellCheckKey_; }
  const QString& ConfigurationName() const { return configurationName_; }
  // The dictionary folder in Windows form, ending in a backslash; "" when none could be had.
  const std::u16string& DictionaryFolder() const { return dictionaryFolder_; }
  std::u16string PersonalWordList() const;
  const KxSpellDictionaries& Dictionaries() const { return *dictionaries_; }

  TSpellDialogCommands VisibleCommands() const { return visibleCommands_; }
  void SetVisibleCommands(TSpellDialogCommands commands) { visibleCommands_ = commands; }
  TThesaurusDialogCommands ThesaurusCommands() const { return thesaurusCommands_; }
  bool ModalDialog() const { return modalDialog_; }
  void SetModalDialog(bool modal) { modalDialog_ = modal; }

  // Checks the control's whole text word by word, selecting each word not found and asking the
  // spell dialog; the change commands are offered only for an editable control. Nothing for a
  // control without checkable text. Raises Exception when no dictionary is loaded.
  void CheckControl(QWidget* control, bool readOnly);
  // Opens the thesaurus on the memo's selection or the word at its cursor; Replace is offered
  // only for an editable memo and replaces that text. Raises Exception when the thesaurus files
  // are missing.
  void ShowThesaurus(QWidget* memo, bool readOnly);
  // Checks the focused control (GetFocusedControl), read-only when it has a "readOnly" property
  // that is true; nothing when no control has the focus.
  void CheckFocusedControl();

 private:
  void CheckText(KxSpellTarget& target, bool readOnly);

  uint16_t spellCheckKey_ = 118;
  QString configurationName_;
  std::u16string dictionaryFolder_;
  std::unique_ptr<KxSpellDictionaries> dictionaries_;
  std::unique_ptr<KxThesaurusData> thesaurus_;
  TSpellDialogCommands visibleCommands_;
  TThesaurusDialogCommands thesaurusCommands_ = kAllThesaurusCommands;
  bool modalDialog_ = true;
  std::set<QString> ignoredAll_;
  std::map<QString, QString> autoCorrections_;
};

TKxSpellChecker* GetSpellChecker();
// The module end step: frees the process's checker.
void FreeSpellChecker();

// Whether the object's class declares a property of that name.
bool HasPublishedProperty(const QObject* control, const char* name);
// The declared property's value as an integer; 0 when the class has no such property.
int64_t GetOrdPropValue(const QObject* control, const char* name);
