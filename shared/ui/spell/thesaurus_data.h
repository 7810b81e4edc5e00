// The thesaurus of the shared forms: a MyThes index and data pair. A word's meanings each have a
// short definition and synonyms.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class MyThes;

struct KxThesaurusMeaning {
  QString definition;
  QStringList synonyms;
};

class KxThesaurusData {
 public:
  // Windows-form paths; Loaded() is false when either file is missing.
  KxThesaurusData(const std::u16string& indexFile, const std::u16string& dataFile);
  ~KxThesaurusData();
  KxThesaurusData(const KxThesaurusData&) = delete;
  KxThesaurusData& operator=(const KxThesaurusData&) = delete;

  bool Loaded() const { return bool(thesaurus_); }
  // Nothing for an unknown word (or before loading).
  std::vector<KxThesaurusMeaning> Lookup(const QString& word) const;

 private:
  std::unique_ptr<MyThes> thesaurus_;
  bool utf8_ = true;
};
