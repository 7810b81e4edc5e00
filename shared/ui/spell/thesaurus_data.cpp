/*
 * Opens a MyThes index and data file and turns its answers into Qt strings. When either file is
 * missing, thesaurus_ stays null and Lookup returns no meanings.
 */
#include "ui/spell/thesaurus_data.h"

#include <mythes.hxx>

#include <QFileInfo>

#include "kx/files.h"

KxThesaurusData::KxThesaurusData(const std::u16string& indexFile, const std::u16string& dataFile) {
  const std::string index = KxHostPath(indexFile.c_str());
  const std::string data = KxHostPath(dataFile.c_str());
  if (index.empty() || data.empty() || !QFileInfo::exists(QString::fromStdString(index)) ||
      !QFileInfo::exists(QString::fromStdString(data)))
    return;
  thesaurus_ = std::make_unique<MyThes>(index.c_str(), data.c_str());
  const char* encoding = thesaurus_->get_th_encoding();
  // A thesaurus that names no encoding is read as UTF-8; any other name than UTF-8 means Latin-1.
  utf8_ = !encoding || QString::fromLatin1(encoding).compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0;
}

KxThesaurusData::~KxThesaurusData() = default;

std::vector<KxThesaurusMeaning> KxThesaurusData::Lookup(const QString& word) const {
  std::vector<KxThesaurusMeaning> meanings;
  if (!thesaurus_ || word.isEmpty()) return meanings;
  // Lookups are made in lower case, so "Big" is searched as "big".
  const QByteArray encoded = utf8_ ? word.toLower().toUtf8() : word.toLower().toLatin1();
  auto decode = [this](const char* text) { return utf8_ ? QString::fromUtf8(text) : QString::fromLatin1(text); };
  mentry* entries = nullptr;
  const int count = thesaurus_->Lookup(encoded.constData(), int(encoded.size()), &entries);
  for (int i = 0; i < count; ++i) {
    KxThesaurusMeaning meaning{decode(entries[i].defn), {}};
    for (int s = 0; s < entries[i].count; ++s) meaning.synonyms << decode(entries[i].psyns[s]);
    meanings.push_back(std::move(meaning));
  }
  // MyThes allocated the entries and must free them with the same count. The meanings hold decoded
  // copies, so they stay valid afterwards.
  if (entries) thesaurus_->CleanUpAfterLookup(&entries, count);
  return meanings;
}
