// Slide list, summary and links files, from the body the server sends to the
// lookups the chapter tree and slide display make:
//   - the lines never hold more than the body (count, characters, line ends);
//   - the lookups stay inside the list and raise only the errors they document.
#include "FuzzCheck.h"

#include "common/Errors.h"
#include "common/TextRules.h"
#include "course/ContentServer.h"
#include "course/LineFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const QStringList lines = ContentServer::bodyLines(body);
    const QString count = QString::number(lines.size());
    FUZZ_CHECK(lines.size() == ContentServer::bodyLineCount(body), count);
    FUZZ_CHECK(lines.size() <= body.size(), count);
    qsizetype characters = 0;
    for (const QString &line : lines) {
        FUZZ_CHECK(!line.contains(u'\n'), fuzz::shown(line));
        characters += line.size();
    }
    FUZZ_CHECK(characters <= body.size(), QString::number(characters));

    CourseState state;
    state.CoursBase = QStringLiteral("/cours");
    state.DiapName = QStringLiteral("diapo");
    state.DiapExt = QStringLiteral("htm");
    state.NumDiapo = 3;

    const QStringList summary = linefiles::summaryTitles(lines);
    FUZZ_CHECK(summary.size() == qMax<qsizetype>(0, lines.size() - 1), count);
    const QStringList links = linefiles::linksTitles(lines);
    FUZZ_CHECK(links.size() <= summary.size(), count);
    for (const QString &title : links)
        FUZZ_CHECK(!title.isEmpty() && !title.contains(u';'), fuzz::shown(title));

    for (qint32 n : {-1, 0, 1, 2, 7}) {
        try {
            const QString address = linefiles::slideListAddress(lines, state, n);
            FUZZ_CHECK(n >= 0 && n < lines.size(), QString::number(n));
            const QString target = qm::targetPart(qm::valuePart(lines.at(n)));
            if (!target.contains(QStringLiteral("HTTP")))
                FUZZ_CHECK(address.startsWith(state.CoursBase + u'/'), fuzz::shown(address));
        } catch (const EListError &) {
            FUZZ_CHECK(n < 0 || n >= lines.size(), QString::number(n));
        }
        if (const std::optional<int> at = linefiles::summaryLineForSlide(lines, n)) {
            FUZZ_CHECK(*at >= 0 && *at < lines.size(), QString::number(*at));
            FUZZ_CHECK(qm::valuePart(lines.at(*at)).contains(u';' + QString::number(n)), fuzz::shown(lines.at(*at)));
        }
    }
    for (const QString &title : summary.mid(0, 20)) {
        try {
            linefiles::summarySlideForNode(lines, title);
        } catch (const EConvertError &) {
            // A line that is not "title;number": the documented error.
        }
        const QStringList addresses = linefiles::linkAddressesForNode(lines, title, state);
        FUZZ_CHECK(addresses.size() <= lines.size(), fuzz::shown(title));
    }
    linefiles::isLinksFile(lines.value(0));
    return 0;
}
