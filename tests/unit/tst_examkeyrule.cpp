// The exam page's keys by the kind of control in focus: what operates a
// radio button, a check box, a button, a link or a drop-down list passes; nothing that types,
// copies or looks up does, and a text field gets nothing but F5 and Tab.
// The focus reports read back from a page's console lines, and nothing else.
#include "pages/ExamKeyRule.h"

#include <QtTest>

using exam::FocusedControl;
Q_DECLARE_METATYPE(FocusedControl)

namespace {
constexpr quint32 Shift = EVENTFLAG_SHIFT_DOWN, Ctrl = EVENTFLAG_CONTROL_DOWN, Alt = EVENTFLAG_ALT_DOWN;
struct Key {
    const char *name;
    int code;
    quint32 modifiers;
};
// Windows key codes, as the page's key handler gets them.
constexpr Key keys[] = {
    {"Space", 0x20, 0},      {"Enter", 0x0D, 0},    {"Left", 0x25, 0},       {"Up", 0x26, 0},
    {"Right", 0x27, 0},      {"Down", 0x28, 0},     {"Tab", 0x09, 0},        {"Shift+Tab", 0x09, Shift},
    {"F5", 0x74, 0},         {"a", 'A', 0},         {"Shift+A", 'A', Shift}, {"1", '1', 0},
    {"Backspace", 0x08, 0},  {"Delete", 0x2E, 0},   {"Escape", 0x1B, 0},     {"Home", 0x24, 0},
    {"Ctrl+C", 'C', Ctrl},   {"Ctrl+V", 'V', Ctrl}, {"Ctrl+X", 'X', Ctrl},   {"Ctrl+A", 'A', Ctrl},
    {"Ctrl+P", 'P', Ctrl},   {"Ctrl+F", 'F', Ctrl}, {"Ctrl+Plus", 0xBB, Ctrl}, {"Ctrl+Shift+I", 'I', Ctrl | Shift},
    {"F12", 0x7B, 0},        {"Shift+Insert", 0x2D, Shift}, {"Ctrl+Space", 0x20, Ctrl}, {"Alt+Enter", 0x0D, Alt},
    {"Shift+Space", 0x20, Shift}, {"Shift+Enter", 0x0D, Shift}, {"Alt+Left", 0x25, Alt}, {"F7", 0x76, 0},
};
// What passes, by kind of control in focus; every other key of the list stays blocked.
const QMap<FocusedControl, QStringList> passing = {
    {FocusedControl::Choice, {"Space", "Left", "Up", "Right", "Down", "Tab", "Shift+Tab", "F5"}},
    {FocusedControl::Button, {"Space", "Enter", "Tab", "Shift+Tab", "F5"}},
    {FocusedControl::Link, {"Space", "Enter", "Tab", "Shift+Tab", "F5"}},
    {FocusedControl::List, {"Space", "Enter", "Left", "Up", "Right", "Down", "Tab", "Shift+Tab", "F5"}},
    {FocusedControl::TextField, {"Tab", "Shift+Tab", "F5"}},
    {FocusedControl::Other, {"Tab", "Shift+Tab", "F5"}},
    {FocusedControl::Nothing, {"Tab", "Shift+Tab", "F5"}},
};
const char *kindName(FocusedControl k)
{
    switch (k) {
    case FocusedControl::Choice: return "radio button or check box";
    case FocusedControl::Button: return "button";
    case FocusedControl::Link: return "link";
    case FocusedControl::List: return "drop-down list";
    case FocusedControl::TextField: return "text field";
    case FocusedControl::Other: return "other control";
    case FocusedControl::Nothing: return "nothing";
    }
    return "?";
}
} // namespace

class TestExamKeyRule : public QObject {
    Q_OBJECT

private slots:
    void keysByFocusedControl_data()
    {
        QTest::addColumn<FocusedControl>("focused");
        QTest::addColumn<int>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<bool>("passes");
        for (auto it = passing.cbegin(); it != passing.cend(); ++it)
            for (const Key &k : keys)
                QTest::addRow("%s, %s", kindName(it.key()), k.name)
                    << it.key() << k.code << k.modifiers << it.value().contains(QLatin1String(k.name));
    }

    void keysByFocusedControl()
    {
        QFETCH(FocusedControl, focused);
        QFETCH(int, code);
        QFETCH(quint32, modifiers);
        QFETCH(bool, passes);
        // Presses, characters and releases are decided alike.
        for (TCefKeyEventType kind : {KEYEVENT_RAWKEYDOWN, KEYEVENT_CHAR, KEYEVENT_KEYUP}) {
            TCefKeyEvent key;
            key.kind = kind;
            key.windows_key_code = code;
            key.modifiers = modifiers;
            QCOMPARE(exam::keyPasses(key, focused), passes);
        }
        // Text that comes without a key of its own (an input method's, a composed
        // character): a character with no key code, even a space.
        for (char16_t c : {u' ', u'a', u'\u00ea', u'\u65e5'}) {
            TCefKeyEvent text;
            text.kind = KEYEVENT_CHAR;
            text.character = c;
            QVERIFY(!exam::keyPasses(text, focused));
        }
    }

    void focusReports_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");  // -1: not a report; -2: a report of a frame whose focus is in a frame within
        QTest::addColumn<int>("inputs");
        const QString prefix = QStringLiteral("\u2063quillmere-focus:");
        QTest::newRow("radio or check box") << prefix + "choice:f1:3" << int(FocusedControl::Choice) << 3;
        QTest::newRow("button") << prefix + "button:f1:0" << int(FocusedControl::Button) << 0;
        QTest::newRow("link") << prefix + "link:f1:12" << int(FocusedControl::Link) << 12;
        QTest::newRow("drop-down list") << prefix + "list:f1:1" << int(FocusedControl::List) << 1;
        QTest::newRow("text field") << prefix + "text:f1:1" << int(FocusedControl::TextField) << 1;
        QTest::newRow("nothing") << prefix + "nothing:f1:1" << int(FocusedControl::Nothing) << 1;
        QTest::newRow("other") << prefix + "other:f1:1" << int(FocusedControl::Other) << 1;
        QTest::newRow("in a frame within") << prefix + "-:f1:4" << -2 << 4;
        QTest::newRow("an unknown kind") << prefix + "choices:f1:1" << -1 << 0;
        QTest::newRow("no count") << prefix + "choice:f1:" << -1 << 0;
        QTest::newRow("no frame") << prefix + "choice::1" << -1 << 0;
        QTest::newRow("the kind alone") << prefix + "choice" << -1 << 0;
        QTest::newRow("the page's own line") << QStringLiteral("quillmere-focus:choice:f1:1") << -1 << 0;
        QTest::newRow("a report inside a line") << QStringLiteral("x ") + prefix + "choice:f1:1" << -1 << 0;
    }

    void focusReports()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(int, inputs);
        const std::optional<exam::FocusReport> got = exam::focusReportFrom(line);
        QCOMPARE(!got ? -1 : got->focused ? int(*got->focused) : -2, kind);
        if (got) {
            QCOMPARE(got->inputs, qint64(inputs));
            QCOMPARE(got->frame, QStringLiteral("f1"));
        }
    }
};

QTEST_APPLESS_MAIN(TestExamKeyRule)
#include "tst_examkeyrule.moc"
