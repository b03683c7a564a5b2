// Xapian's headers come before Qt's: Qt's "slots" keyword would break them.
#include <xapian.h>

#include "viewer/CourseSearch.h"

#include "viewer/SearchFolding.h"

#include <QMutexLocker>
#include <map>

namespace {
constexpr int kLeastQueryChars = 2;
constexpr int kWordsBefore = 4;   // words shown before the first match
constexpr int kSnippetWords = 14; // words a result line shows of the slide
const QString kEllipsis = QStringLiteral("…");

std::string utf8(const QString &s)
{
    return s.toStdString();
}

std::string idTerm(qint32 slide)
{
    return "Q" + std::to_string(slide);
}

// The words of the query as a result line marks them: the last one a prefix
// while the learner is still typing it.
struct QueryWords {
    QStringList folded;
    QStringList stems;
    QString prefix;
};

QString escaped(const QString &s)
{
    return s.toHtmlEscaped();
}

// A written word without the punctuation before and after it ("(abeilles)," -> "abeilles").
QString wordWithin(const QString &token)
{
    qsizetype from = 0;
    qsizetype to = token.size();
    while (from < to && !token.at(from).isLetterOrNumber())
        ++from;
    while (to > from && !token.at(to - 1).isLetterOrNumber())
        --to;
    return token.mid(from, to - from);
}
} // namespace

struct CourseSearch::Impl {
    struct Entry {
        QString title;
        QString chapter;
        QString words;
    };

    Xapian::WritableDatabase db{std::string(), Xapian::DB_BACKEND_INMEMORY}; // never on disk
    Xapian::Stem stem{"french"};
    std::map<qint32, Entry> entries;

    QString stemOf(const QString &folded) const
    {
        return QString::fromStdString(stem(utf8(folded)));
    }

    void index(qint32 slide, const Entry &e)
    {
        Xapian::TermGenerator gen;
        gen.set_stemmer(stem);
        gen.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
        Xapian::Document doc;
        gen.set_document(doc);
        // Titles weigh more than a word of the slide's text.
        gen.index_text(utf8(searchfolding::fold(e.chapter)), 3);
        gen.increase_termpos();
        gen.index_text(utf8(searchfolding::fold(e.title)), 2);
        gen.increase_termpos();
        gen.index_text(utf8(searchfolding::fold(e.words)));
        doc.set_data(std::to_string(slide));
        doc.add_boolean_term(idTerm(slide));
        db.replace_document(idTerm(slide), doc);
    }

    QString headingOf(qint32 slide) const
    {
        for (auto it = entries.upper_bound(slide); it != entries.begin();) {
            --it;
            if (!it->second.chapter.trimmed().isEmpty())
                return it->second.chapter.simplified();
        }
        auto own = entries.find(slide);
        return own == entries.end() ? QString() : own->second.title.simplified();
    }

    bool matches(const QString &token, const QueryWords &q) const
    {
        for (const QString &w : searchfolding::foldedWords(token)) {
            if (q.folded.contains(w) || (!q.prefix.isEmpty() && w.startsWith(q.prefix)))
                return true;
            if (q.stems.contains(stemOf(w)))
                return true;
        }
        return false;
    }

    // "… words around the first match …", plain and with the matches in bold;
    // firstMatch: the first matched word, without the punctuation around it.
    std::pair<QString, QString> snippet(const QString &text, const QueryWords &q, QString *firstMatch = nullptr) const
    {
        const QStringList tokens = text.simplified().split(u' ', Qt::SkipEmptyParts);
        if (tokens.isEmpty())
            return {};
        QVector<bool> hit(tokens.size());
        int first = -1;
        for (int i = 0; i < tokens.size(); ++i) {
            hit[i] = matches(tokens.at(i), q);
            if (hit[i] && first < 0) {
                first = i;
                if (firstMatch)
                    *firstMatch = wordWithin(tokens.at(i));
            }
        }
        const int from = first < 0 ? 0 : std::max(0, first - kWordsBefore);
        const int to = std::min(int(tokens.size()), from + kSnippetWords);
        QStringList plain, rich;
        if (from > 0) {
            plain << kEllipsis;
            rich << kEllipsis;
        }
        for (int i = from; i < to; ++i) {
            plain << tokens.at(i);
            rich << (hit[i] ? QStringLiteral("<b>%1</b>").arg(escaped(tokens.at(i))) : escaped(tokens.at(i)));
        }
        if (to < tokens.size()) {
            plain << kEllipsis;
            rich << kEllipsis;
        }
        return {plain.join(u' '), rich.join(u' ')};
    }

    SearchHit hitFor(qint32 slide, const QueryWords &q) const
    {
        const auto it = entries.find(slide);
        const Entry empty;
        const Entry &e = it == entries.end() ? empty : it->second;
        const QString heading = headingOf(slide);
        SearchHit hit;
        hit.slide = slide;
        hit.plain = QString::number(slide);
        hit.rich = hit.plain;
        if (!heading.isEmpty()) {
            hit.plain += QStringLiteral(" · ") + heading;
            hit.rich += QStringLiteral(" · ") + snippet(heading, q).second;
        }
        // The words around the match: the slide's text, else its own title when the heading is not it.
        std::pair<QString, QString> around = snippet(e.words, q, &hit.mark);
        const bool wordsMatch = around.second.contains(QLatin1String("<b>"));
        if (!wordsMatch && !e.title.trimmed().isEmpty() && e.title.simplified() != heading) {
            const auto title = snippet(e.title, q);
            if (title.second.contains(QLatin1String("<b>")) || around.first.isEmpty())
                around = title;
        }
        if (!around.first.isEmpty()) {
            hit.plain += QStringLiteral(" — ") + around.first;
            hit.rich += QStringLiteral(" — ") + around.second;
        }
        return hit;
    }
};

CourseSearch::CourseSearch() : d(std::make_unique<Impl>()) {}

CourseSearch::~CourseSearch() = default;

void CourseSearch::add(const QVector<SlideText> &slides)
{
    QMutexLocker lock(&mutex_);
    for (const SlideText &s : slides) {
        Impl::Entry e{s.title, s.chapter, s.words};
        d->index(s.slide, e);
        d->entries[s.slide] = std::move(e);
    }
}

void CourseSearch::setWords(qint32 slide, const QString &words)
{
    QMutexLocker lock(&mutex_);
    Impl::Entry &e = d->entries[slide];
    e.words = words;
    d->index(slide, e);
}

QString CourseSearch::wordsOf(qint32 slide) const
{
    QMutexLocker lock(&mutex_);
    const auto it = d->entries.find(slide);
    return it == d->entries.end() ? QString() : it->second.words;
}

int CourseSearch::slideCount() const
{
    QMutexLocker lock(&mutex_);
    return int(d->entries.size());
}

QVector<SearchHit> CourseSearch::search(const QString &query) const
{
    const QString folded = searchfolding::fold(query);
    QueryWords words;
    words.folded = searchfolding::foldedWords(query);
    if (words.folded.join(QString()).size() < kLeastQueryChars)
        return {};
    // The last word is a prefix while it is being typed: no space or quote after it.
    const QChar last = folded.isEmpty() ? QChar() : folded.back();
    if (last.isLetterOrNumber())
        words.prefix = words.folded.takeLast();
    QVector<SearchHit> hits;
    QMutexLocker lock(&mutex_);
    for (const QString &w : std::as_const(words.folded))
        words.stems << d->stemOf(w);
    if (!words.prefix.isEmpty())
        words.stems << d->stemOf(words.prefix);

    Xapian::QueryParser parser;
    parser.set_stemmer(d->stem);
    parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    parser.set_database(d->db);
    parser.set_default_op(Xapian::Query::OP_AND);
    parser.set_max_expansion(100, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT, Xapian::QueryParser::FLAG_PARTIAL);
    try {
        Xapian::Query parsed;
        try {
            parsed = parser.parse_query(utf8(folded),
                                        Xapian::QueryParser::FLAG_PHRASE | Xapian::QueryParser::FLAG_PARTIAL);
        } catch (const Xapian::QueryParserError &) {
            // What the parser cannot read is taken as its words alone.
            QString plainWords = words.folded.join(u' ');
            if (!words.prefix.isEmpty())
                plainWords += u' ' + words.prefix;
            parsed = parser.parse_query(utf8(plainWords), Xapian::QueryParser::FLAG_PARTIAL);
        }
        Xapian::Enquire enquire(d->db);
        enquire.set_query(parsed);
        // Equal scores keep the course's order.
        enquire.set_docid_order(Xapian::Enquire::ASCENDING);
        const Xapian::MSet found = enquire.get_mset(0, MostHits);
        hits.reserve(int(found.size()));
        for (auto it = found.begin(); it != found.end(); ++it) {
            const qint32 slide = QString::fromStdString(it.get_document().get_data()).toInt();
            hits << d->hitFor(slide, words);
        }
    } catch (const Xapian::Error &) {
        return {};
    }
    return hits;
}
