/*
 * Runs the spell check and the thesaurus on a text control and keeps the process's one checker.
 * CheckFocusedControl leads to CheckControl, which wraps the control in a KxSpellTarget and hands
 * it to CheckText; that loop finds a word, asks the dictionaries, shows the dialog and writes the
 * answer back through the target. Ignored words and auto-corrections live in the checker and carry
 * over from one check to the next, while Change All lasts for one run. ShowThesaurus takes its own
 * path, with another dialog and at most one replacement.
 */
#include "ui/spell/kx_spell_checker.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QWidget>

#include "kx/environment.h"
#include "settings/settings.h"
#include "text/exceptions.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/modal_result.h"
#include "ui/forms/modal_runner.h"
#include "ui/spell/kx_spell_dialog.h"
#include "ui/spell/kx_thesaurus_dialog.h"
#include "ui/spell/spell_dictionaries.h"
#include "ui/spell/spell_target.h"
#include "ui/spell/thesaurus_data.h"

namespace {

constexpr char16_t kConfigurationName[] = u"Corvana";
constexpr int kContextCharacters = 30;

std::u16string FindDictionaryFolder() {
  const std::u16string moduleDir = GetModuleDir();
  if (!moduleDir.empty()) return moduleDir + u"Dictionary\\";
  std::u16string common;
  if (GetMakerCommonFilesDir(common)) return common + u"Zenthra\\Dictionary\\";
  return {};
}

std::u16string Expanded(const char16_t* text) {
  char16_t buffer[1024];
  const DWORD length = ExpandEnvironmentStringsW(text, buffer, DWORD(std::size(buffer)));
  // The returned length counts the terminating null and exceeds the buffer size when the text did
  // not fit, so that case gives an empty string.
  return length > 0 && length <= std::size(buffer) ? std::u16string(buffer) : std::u16string();
}

// Restores the modal setting however the check ends.
class ModalSettingGuard {
 public:
  explicit ModalSettingGuard(TKxSpellChecker& checker) : checker_(checker), saved_(checker.ModalDialog()) {}
  ~ModalSettingGuard() { checker_.SetModalDialog(saved_); }
  ModalSettingGuard(const ModalSettingGuard&) = delete;
  ModalSettingGuard& operator=(const ModalSettingGuard&) = delete;

 private:
  TKxSpellChecker& checker_;
  bool saved_;
};

const QRegularExpression& WordPattern() {
  // Digits end a word and an apostrophe can only continue one: "don't" is one word, "abc12def"
  // gives "abc" and "def".
  static const QRegularExpression pattern(QStringLiteral("[\\p{L}][\\p{L}\\p{M}']*"));
  return pattern;
}

QString ContextOf(const QString& text, qsizetype start, qsizetype length) {
  // For start 50 and length 4, from is 20 and 64 characters are taken, up to 84. Near the
  // beginning from stays at 0, and mid() stops at the end of the text.
  const qsizetype from = std::max<qsizetype>(0, start - kContextCharacters);
  return text.mid(from, start + length + kContextCharacters - from).simplified();
}

TKxSpellChecker*& Instance() {
  static TKxSpellChecker* instance = nullptr;
  return instance;
}

}  // namespace

TKxSpellChecker::TKxSpellChecker(QObject* owner)
    : QObject(owner),
      configurationName_(QString::fromUtf16(kConfigurationName)),
      dictionaryFolder_(FindDictionaryFolder()),
      visibleCommands_(kAllSpellDialogCommands & ~TSpellDialogCommands(sdcUndo | sdcHelp)) {
  dictionaries_ = std::make_unique<KxSpellDictionaries>(dictionaryFolder_, PersonalWordList());
  thesaurus_ = std::make_unique<KxThesaurusData>(dictionaryFolder_ + u"Roget.idx", dictionaryFolder_ + u"Roget.dat");
}

// Defaulted here because the header only forward-declares the classes held by unique_ptr.
TKxSpellChecker::~TKxSpellChecker() = default;

std::u16string TKxSpellChecker::PersonalWordList() const {
  const std::u16string appData = Expanded(u"%APPDATA%");
  // A percent sign left in the result is taken as a variable that was not expanded; the empty path
  // then stands for no personal list.
  if (appData.empty() || appData.find(u'%') != std::u16string::npos) return {};
  return appData + u"\\Brindle\\" + configurationName_.toStdU16String() + u".dic";
}

void TKxSpellChecker::CheckControl(QWidget* control, bool readOnly) {
  // This stays in force after the call and overrides SetVisibleCommands for the three changing
  // commands.
  if (readOnly)
    visibleCommands_ &= ~kChangingSpellCommands;
  else
    visibleCommands_ |= kChangingSpellCommands;
  // The guard saves the setting at this point, so it must come before the next line, which may
  // change it.
  ModalSettingGuard modal(*this);
  if (!modalDialog_ && dynamic_cast<IModalSpellCheck*>(control)) modalDialog_ = true;
  std::unique_ptr<KxSpellTarget> target = MakeSpellTarget(control);
  if (!target) return;
  // Tested after the target, so a control without checkable text does not raise even when no
  // dictionary is loaded.
  if (dictionaries_->Empty())
    throw Exception(u"No spelling dictionary was found in the folder \"" + dictionaryFolder_ + u"\".");
  CheckText(*target, readOnly);
}

void TKxSpellChecker::CheckText(KxSpellTarget& target, bool readOnly) {
  TKxSpellDialog dialog;
  dialog.setModal(modalDialog_);
  dialog.SetVisibleCommands(visibleCommands_);
  std::map<QString, QString> changeAll;
  qsizetype position = 0;
  for (;;) {
    // Read again in each round, since a replacement shifts everything after it; position is
    // adjusted to fit the new text.
    const QString text = target.Text();
    const QRegularExpressionMatch match = WordPattern().match(text, position);
    if (!match.hasMatch()) return;
    const int start = int(match.capturedStart());
    const QString word = match.captured();
    position = match.capturedEnd();
    if (ignoredAll_.count(word) || dictionaries_->Check(word)) continue;

    const QString* automatic = nullptr;
    if (const auto all = changeAll.find(word); all != changeAll.end())
      automatic = &all->second;
    else if (const auto correction = autoCorrections_.find(word); correction != autoCorrections_.end())
      automatic = &correction->second;
    // Change All wins over an auto-correction. In a read-only control neither is applied and the
    // word goes to the dialog.
    if (automatic && !readOnly) {
      target.Replace(start, int(word.size()), *automatic);
      position = start + automatic->size();
      continue;
    }

    target.Select(start, int(word.size()));
    dialog.ShowWord(word, ContextOf(text, start, word.size()), dictionaries_->Suggest(word));
    const int result = KxRunModal(dialog);
    const TSpellDialogCommand command = dialog.ChosenCommand();
    if (result != mrOk || command == sdcClose || !command) return;
    // A command that is not offered does nothing; a read-only control is never changed.
    if (!visibleCommands_.testFlag(command) || (readOnly && kChangingSpellCommands.testFlag(command))) continue;
    const QString replacement = dialog.Replacement();
    if (command == sdcIgnoreAll) {
      ignoredAll_.insert(word);
    } else if (command == sdcAdd) {
      dictionaries_->AddToPersonalList(word);
    } else if (kChangingSpellCommands.testFlag(command)) {
      if (command == sdcChangeAll) changeAll[word] = replacement;
      if (command == sdcAutoCorrect) autoCorrections_[word] = replacement;
      target.Replace(start, int(word.size()), replacement);
      // Continues behind the new text, so the replacement is not checked itself: "teh" at 10
      // replaced by "their" continues at 15.
      position = start + replacement.size();
    }
  }
}

void TKxSpellChecker::ShowThesaurus(QWidget* memo, bool readOnly) {
  if (readOnly)
    thesaurusCommands_ &= ~TThesaurusDialogCommands(tdcReplace);
  else
    thesaurusCommands_ |= tdcReplace;
  std::unique_ptr<KxSpellTarget> target = MakeSpellTarget(memo);
  if (!target) return;
  if (!thesaurus_->Loaded())
    throw Exception(u"The thesaurus was not found in the folder \"" + dictionaryFolder_ + u"\".");
  int start = 0, length = 0;
  const QString word = target->SelectionOrWord(start, length).trimmed();
  TKxThesaurusDialog dialog(memo);
  dialog.setModal(true);
  dialog.SetVisibleCommands(thesaurusCommands_);
  dialog.ShowWord(word, thesaurus_->Lookup(word));
  if (KxRunModal(dialog) != mrOk || readOnly || !thesaurusCommands_.testFlag(tdcReplace)) return;
  // The length is 0 when nothing was selected and no word touches the cursor; there is then
  // nothing to replace.
  if (length > 0) target->Replace(start, length, dialog.Replacement());
}

void TKxSpellChecker::CheckFocusedControl() {
  QWidget* control = GetFocusedControl();
  if (!control) return;
  const bool readOnly = HasPublishedProperty(control, "readOnly") && GetOrdPropValue(control, "readOnly") != 0;
  CheckControl(control, readOnly);
}

TKxSpellChecker* GetSpellChecker() {
  TKxSpellChecker*& instance = Instance();
  // Made without an owner, so FreeSpellChecker is what deletes it; a call after that makes a new
  // checker.
  if (!instance) instance = new TKxSpellChecker;
  return instance;
}

void FreeSpellChecker() { delete std::exchange(Instance(), nullptr); }

bool HasPublishedProperty(const QObject* control, const char* name) {
  return control && control->metaObject()->indexOfProperty(name) >= 0;
}

int64_t GetOrdPropValue(const QObject* control, const char* name) {
  if (!HasPublishedProperty(control, name)) return 0;
  bool ok = false;
  // A bool property gives 1 or 0; a value that does not convert counts as 0.
  const int64_t value = control->property(name).toLongLong(&ok);
  return ok ? value : 0;
}
