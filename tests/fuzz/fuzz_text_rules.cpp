// The small text rules every reader shares:
//   - an integer read back from its own decimal form is itself, and the raising
//     and the non-raising reads agree;
//   - value, title and target parts put back together give the line's value;
//   - a file name part holds no separator, an extension is the name's end;
//   - text decoding keeps every character but the file's own mark.
#include "FuzzCheck.h"

#include "common/Errors.h"
#include "common/TextRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString text = qm::utf8Text(bytes);
    FUZZ_CHECK(qm::utf8Text(text.toUtf8()) == text, fuzz::shown(text));
    // Nothing is held back: every byte shows up in the text, an incomplete one as U+FFFD.
    FUZZ_CHECK(bytes.isEmpty() == text.isEmpty(), fuzz::shown(text));
    FUZZ_CHECK(bytes.endsWith('\n') == text.endsWith(u'\n'), fuzz::shown(text));
    const QString file = qm::fileText(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        FUZZ_CHECK(file == qm::utf8Text(bytes.mid(3)), fuzz::shown(file));
    else
        FUZZ_CHECK(file == text, fuzz::shown(file));

    int value = 0;
    const bool ok = qm::tryStrToInt(text, value);
    try {
        const int raised = qm::strToInt(text);
        FUZZ_CHECK(ok && raised == value, fuzz::shown(text));
    } catch (const EConvertError &) {
        FUZZ_CHECK(!ok, fuzz::shown(text));
    }
    if (ok) {
        int again = 0;
        FUZZ_CHECK(qm::tryStrToInt(QString::number(value), again) && again == value, fuzz::shown(text));
    }

    const QString v = qm::valuePart(text);
    FUZZ_CHECK(text.endsWith(v), fuzz::shown(text));
    const QString title = qm::titlePart(v);
    const QString target = qm::targetPart(v);
    if (v.contains(u';'))
        FUZZ_CHECK(title + u';' + target == v && !title.contains(u';'), fuzz::shown(v));
    else
        FUZZ_CHECK(title == v && target == v, fuzz::shown(v));

    const QString name = qm::fileNamePart(text);
    FUZZ_CHECK(text.endsWith(name) && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':'),
               fuzz::shown(name));
    const QString ext = qm::extensionPart(name);
    FUZZ_CHECK(name.endsWith(ext) && (ext.isEmpty() || (ext.startsWith(u'.') && ext.count(u'.') == 1)),
               fuzz::shown(ext));

    const QString upper = qm::asciiUpper(text);
    FUZZ_CHECK(upper.size() == text.size() && qm::asciiEqualsIgnoreCase(text, upper), fuzz::shown(text));
    return 0;
}
