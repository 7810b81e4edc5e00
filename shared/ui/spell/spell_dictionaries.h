// The spelling dictionaries of one folder: every hunspell pair "<language>.aff" and
// "<language>.dic" in it, "en_US" first, and the personal word list (one word a line, UTF-8) whose
// words count as spelt right in every language. A word is right when one dictionary knows it.
// Suggestions come from each dictionary in turn, without repeats.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Hunspell;

class KxSpellDictionaries {
 public:
  // `folder` and `personalList` are Windows-form paths; a missing folder loads nothing, a missing
  // list adds nothing.
  KxSpellDictionaries(const std::u16string& folder, const std::u16string& personalList);
  ~KxSpellDictionaries();
  KxSpellDictionaries(const KxSpellDictionaries&) = delete;
  KxSpellDictionaries& operator=(const KxSpellDictionaries&) = delete;

  // The languages loaded, in order.
  const QStringList& Languages() const { return languages_; }
  bool Empty() const { return dictionaries_.empty(); }

  bool Check(const QString& word) const;
  QStringList Suggest(const QString& word) const;
  // Adds the word to every dictionary and appends it to the personal list (its folder made when
  // missing). Raises Exception when the list cannot be written; the word is known meanwhile.
  void AddToPersonalList(const QString& word);

 private:
  struct Dictionary;
  void AddWord(const QString& word);

  std::vector<std::unique_ptr<Dictionary>> dictionaries_;
  QStringList languages_;
  std::u16string personalList_;
};
