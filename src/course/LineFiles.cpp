/*
 * Turns the lines of slide lists, summaries and links files into titles, slide numbers and
 * addresses. Each line is first reduced by qm::valuePart, and titles or targets are cut from that
 * value. Node lookups go the other way, searching the values for a title's text.
 */
#include "course/LineFiles.h"

#include "common/Errors.h"
#include "common/TextRules.h"

namespace linefiles {

QString slideFileName(const QString &diapName, qint32 n, const QString &diapExt)
{
    return diapName + QString::number(n) + u'.' + diapExt;
}

QString fixedSlideAddress(const CourseState &state, qint32 n)
{
    return state.CoursBase + u'/' + slideFileName(state.DiapName, n, state.DiapExt);
}

QString entryAddress(const QString &entry, const CourseState &state, qint32 n)
{
    QString address = entry;
    if (entry.startsWith(u'#'))
        address = slideFileName(state.DiapName, n, state.DiapExt) + entry;
    // The test looks at entry, not address, so a DiapName containing HTTP does not pass for a full
    // address.
    if (!entry.contains(QStringLiteral("HTTP")))
        address = state.CoursBase + u'/' + address;
    return address;
}

QString linkEntryAddress(const QString &entry, const CourseState &state)
{
    if (entry.startsWith(u'#'))
        return fixedSlideAddress(state, state.NumDiapo) + entry;
    if (entry.contains(QStringLiteral("HTTP")))
        return entry;
    return state.CoursBase + u'/' + entry;
}

QString slideListAddress(const QStringList &slideList, const CourseState &state, qint32 n)
{
    if (n < 0 || n >= slideList.size())
        throw EListError(QStringLiteral("List index (%1) out of bounds").arg(n));
    return entryAddress(qm::targetPart(qm::valuePart(slideList.at(n))), state, n);
}

QString slideListAddress(const CourseState &state, qint32 n)
{
    // With no list loaded an empty one stands in, so every n raises EListError instead of
    // dereferencing null.
    static const QStringList none;
    return slideListAddress(state.ListeSlides ? *state.ListeSlides : none, state, n);
}

namespace {
QStringList titles(const QStringList &lines, bool keepEmpty)
{
    QStringList out;
    // The last line is left out: three lines give at most two titles, one line gives none.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString title = qm::titlePart(qm::valuePart(lines.at(i)));
        if (keepEmpty || !title.isEmpty())
            out << title;
    }
    return out;
}
} // namespace

QStringList summaryTitles(const QStringList &lines)
{
    // Empty titles stay, so title i still belongs to line i.
    return titles(lines, true);
}

QStringList linksTitles(const QStringList &lines)
{
    return titles(lines, false);
}

std::optional<qint32> summarySlideForNode(const QStringList &lines, const QString &nodeText)
{
    // An empty text is found in every value and would pick the first line.
    if (nodeText.isEmpty())
        return std::nullopt;
    for (const QString &line : lines) {
        QString value = qm::valuePart(line);
        const qsizetype at = value.indexOf(nodeText);
        if (at < 0)
            continue;
        value.remove(at, nodeText.size());
        // What is left must be the number: "Intro;5" without "Intro" and the semicolon gives 5.
        value.remove(u';');
        return qm::strToInt(value);
    }
    return std::nullopt;
}

std::optional<int> summaryLineForSlide(const QStringList &lines, qint32 slide)
{
    const QString marker = u';' + QString::number(slide);
    for (int i = 0; i < lines.size(); ++i) {
        const QString value = qm::valuePart(lines.at(i));
        const qsizetype at = value.indexOf(marker);
        // The number must end the value: for slide 5, "Intro;5" matches but "Intro;52" does not.
        if (at >= 0 && at + marker.size() == value.size())
            return i;
    }
    return std::nullopt;
}

QStringList linkAddressesForNode(const QStringList &lines, const QString &nodeText, const CourseState &state)
{
    QStringList out;
    if (nodeText.isEmpty())
        return out;
    for (const QString &line : lines) {
        const QString value = qm::valuePart(line);
        // Every matching line counts, so one title can give several addresses, in line order.
        if (value.contains(nodeText))
            out << linkEntryAddress(qm::targetPart(value), state);
    }
    return out;
}

bool isLinksFile(const QString &urlSommaire)
{
    return qm::extensionPart(urlSommaire) == QStringLiteral(".liens");
}

} // namespace linefiles
