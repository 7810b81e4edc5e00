/*
 * Loads the hunspell pairs of a folder and answers spelling questions across all of them. The
 * constructor loads the dictionaries first and then feeds the personal list into each, so the
 * order matters. Check and Suggest go through the dictionaries in load order, converting the word
 * to each one's encoding and suggestions back from it. Words added later go both into memory and
 * to the end of the list file.
 */
#include "ui/spell/spell_dictionaries.h"

#include <hunspell.hxx>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "kx/files.h"
#include "text/exceptions.h"

namespace {

constexpr char16_t kFirstLanguage[] = u"en_US";

QString HostPath(const std::u16string& windowsPath) {
  return QString::fromStdString(KxHostPath(windowsPath.c_str()));
}

// The languages of the folder's complete pairs, the first language first.
QStringList PairedLanguages(const QDir& folder) {
  QStringList languages;
  // An .aff file without its .dic is left out. The entries come sorted by name, so de_DE, en_US,
  // fr_FR ends as en_US, de_DE, fr_FR; without en_US the name order stays.
  for (const QFileInfo& aff : folder.entryInfoList({QStringLiteral("*.aff")}, QDir::Files, QDir::Name))
    if (folder.exists(aff.completeBaseName() + QStringLiteral(".dic"))) languages << aff.completeBaseName();
  const QString first = QString::fromUtf16(kFirstLanguage);
  if (languages.removeOne(first)) languages.prepend(first);
  return languages;
}

}  // namespace

struct KxSpellDictionaries::Dictionary {
  Dictionary(const QString& aff, const QString& dic) : hunspell(aff.toLocal8Bit().constData(), dic.toLocal8Bit().constData()) {
    // Hunspell takes and returns bytes in the dictionary's own encoding. Every encoding other than
    // UTF-8 is handled as Latin-1 by Encode and Decode.
    utf8 = QString::fromLatin1(hunspell.get_dict_encoding().c_str()).compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0;
  }
  std::string Encode(const QString& text) const { return utf8 ? text.toStdString() : text.toLatin1().toStdString(); }
  QString Decode(const std::string& text) const {
    return utf8 ? QString::fromStdString(text) : QString::fromLatin1(text.data(), qsizetype(text.size()));
  }

  Hunspell hunspell;
  bool utf8 = true;
};

KxSpellDictionaries::KxSpellDictionaries(const std::u16string& folder, const std::u16string& personalList)
    : personalList_(personalList) {
  const QDir dir(HostPath(folder));
  if (!folder.empty() && dir.exists()) {
    for (const QString& language : PairedLanguages(dir)) {
      dictionaries_.push_back(std::make_unique<Dictionary>(dir.filePath(language + QStringLiteral(".aff")),
                                                           dir.filePath(language + QStringLiteral(".dic"))));
      languages_ << language;
    }
  }
  QFile list(HostPath(personalList_));
  if (!personalList_.empty() && list.open(QIODevice::ReadOnly | QIODevice::Text)) {
    for (const QByteArray& line : list.readAll().split('\n')) {
      // Trimming and the test below keep blank lines and stray spaces from becoming words.
      const QString word = QString::fromUtf8(line).trimmed();
      if (!word.isEmpty()) AddWord(word);
    }
  }
}

KxSpellDictionaries::~KxSpellDictionaries() = default;

bool KxSpellDictionaries::Check(const QString& word) const {
  for (const auto& dictionary : dictionaries_)
    if (dictionary->hunspell.spell(dictionary->Encode(word))) return true;
  return false;
}

QStringList KxSpellDictionaries::Suggest(const QString& word) const {
  QStringList suggestions;
  for (const auto& dictionary : dictionaries_)
    for (const std::string& suggestion : dictionary->hunspell.suggest(dictionary->Encode(word))) {
      const QString decoded = dictionary->Decode(suggestion);
      // The first dictionary's suggestions keep their place at the front, and the first of them is
      // what the spell dialog proposes.
      if (!suggestions.contains(decoded)) suggestions << decoded;
    }
  return suggestions;
}

void KxSpellDictionaries::AddWord(const QString& word) {
  // This changes only the loaded dictionaries in memory, not their files; the personal list is
  // what brings the word back next time.
  for (const auto& dictionary : dictionaries_) dictionary->hunspell.add(dictionary->Encode(word));
}

void KxSpellDictionaries::AddToPersonalList(const QString& word) {
  // Done before the file is touched, so the word is accepted even when writing fails and raises.
  AddWord(word);
  const QString path = HostPath(personalList_);
  QFile list(path);
  // The steps depend on each other from left to right: a path, its folder, the open file, then the
  // write. The first failure skips the rest and raises.
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()) ||
      !list.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) ||
      list.write((word + QLatin1Char('\n')).toUtf8()) < 0)
    throw Exception(u"Cannot write the personal word list " + personalList_);
}
