// The parts under the checker: property reading, the text of controls, dictionaries of a folder.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "settings/settings.h"
#include "ui/spell/kx_spell_checker.h"
#include "ui/spell/spell_dictionaries.h"
#include "ui/spell/spell_target.h"

namespace {

TEST(SpellProperties, DeclaredPropertiesAreReadAsIntegersAndOthersAsZero) {
  QLineEdit edit;
  edit.setReadOnly(true);
  edit.setMaxLength(12);
  // setProperty with an undeclared name makes a dynamic property. It is not in the class's
  // meta-object, so it counts as unpublished and reads as 0 although its value is true.
  edit.setProperty("dynamicFlag", true);
  struct Case {
    const char* name;
    bool published;
    int64_t value;
  } cases[] = {{"readOnly", true, 1}, {"maxLength", true, 12}, {"dynamicFlag", false, 0}, {"missing", false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(HasPublishedProperty(&edit, c.name), c.published) << c.name;
    EXPECT_EQ(GetOrdPropValue(&edit, c.name), c.value) << c.name;
  }
  // A null object is allowed and acts like one without the property.
  EXPECT_FALSE(HasPublishedProperty(nullptr, "readOnly"));
  EXPECT_EQ(GetOrdPropValue(nullptr, "readOnly"), 0);
}

TEST(SpellTarget, EachKindOfEditSelectsAndReplacesInItsWholeText) {
  QTextEdit rich(QStringLiteral("one\ntwo three"));
  QPlainTextEdit plain(QStringLiteral("one\ntwo three"));
  QLineEdit line(QStringLiteral("one two three"));
  for (QWidget* control : std::initializer_list<QWidget*>{&rich, &plain, &line}) {
    auto target = MakeSpellTarget(control);
    ASSERT_NE(target, nullptr);
    // Offsets run over the whole text, and the line break counts as one character: "two" starts at
    // 4 in all three controls.
    target->Replace(4, 3, QStringLiteral("2"));
    // Compared from offset 4 on, since the separator before it differs between the controls.
    EXPECT_EQ(target->Text().mid(4), QStringLiteral("2 three"));
    // After the replacement the text is "one", a separator, "2 three", so "three" starts at 6.
    target->Select(6, 5);
    int start = 0, length = 0;
    EXPECT_EQ(target->SelectionOrWord(start, length), QStringLiteral("three"));
    EXPECT_EQ(start, 6);
  }
  QWidget other;
  // A widget without editable text gives no target, so callers must test for null.
  EXPECT_EQ(MakeSpellTarget(&other), nullptr);
  EXPECT_EQ(MakeSpellTarget(nullptr), nullptr);
}

TEST(SpellDictionaries, AMissingFolderLoadsNothingAndTheCheckerSaysSo) {
  KxSpellDictionaries none(u"C:\\No such folder\\", u"");
  EXPECT_TRUE(none.Empty());
  // With no dictionary loaded even a right word fails, so Empty has to be asked first.
  EXPECT_FALSE(none.Check(QStringLiteral("the")));
  KxSpellDictionaries beside(GetModuleDir() + u"Dictionary\\", u"");
  EXPECT_TRUE(beside.Check(QStringLiteral("the")));
  EXPECT_FALSE(beside.Check(QStringLiteral("teh")));
}

}  // namespace
