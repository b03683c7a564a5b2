#include "viewer/CourseSearch.h"

#include "viewer/SearchFolding.h"

#include <QHash>
#include <QMutexLocker>
#include <libstemmer.h>
#include <map>
#include <sqlite3.h>
#include <string_view>

namespace {
constexpr int kLeastQueryChars = 2;
constexpr int kWordsBefore = 4;   // words shown before the first match
constexpr int kSnippetWords = 14; // words a result line shows of the slide
constexpr int kMostStems = 200000;
const QString kEllipsis = QStringLiteral("…");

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

    sqlite3 *db = nullptr;
    sqlite3_stmt *remove = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *find = nullptr;
    sb_stemmer *stemmer = sb_stemmer_new("french", "UTF_8");
    std::map<qint32, Entry> entries;
    bool usable = false;
    // A course's words are few beside its text: each is stemmed once (folded
    // word -> stem, both UTF-8, as the stemmer and the index read them).
    mutable QHash<QByteArray, QByteArray> stems;
    mutable QByteArray lastStem; // the last stem made, when the full cache did not keep it

    Impl()
    {
        // ":memory:" and temporary tables in memory: nothing of the index reaches the disk.
        // Contentless (content=''): the index keeps no copy of the text, which
        // the entries hold already; a slide's text is taken out by telling it again.
        usable = stemmer && sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK
                 && sqlite3_exec(db,
                                 "PRAGMA temp_store=MEMORY;"
                                 "CREATE VIRTUAL TABLE slide USING fts5(chapter, title, words, content='',"
                                 " tokenize='unicode61 remove_diacritics 2')",
                                 nullptr, nullptr, nullptr) == SQLITE_OK
                 && sqlite3_prepare_v2(db, "INSERT INTO slide(slide, rowid, chapter, title, words) VALUES('delete', ?, ?, ?, ?)",
                                       -1, &remove, nullptr) == SQLITE_OK
                 && sqlite3_prepare_v2(db, "INSERT INTO slide(rowid, chapter, title, words) VALUES(?, ?, ?, ?)", -1,
                                       &insert, nullptr) == SQLITE_OK
                 // Titles weigh more than a word of the slide's text; equal scores keep the course's order.
                 && sqlite3_prepare_v2(db,
                                       "SELECT rowid FROM slide WHERE slide MATCH ? ORDER BY bm25(slide, 3.0, 2.0, 1.0), rowid"
                                       " LIMIT ?",
                                       -1, &find, nullptr) == SQLITE_OK;
    }
    ~Impl()
    {
        for (sqlite3_stmt *st : {remove, insert, find})
            sqlite3_finalize(st);
        sqlite3_close(db);
        if (stemmer)
            sb_stemmer_delete(stemmer);
    }

    // The stem of a folded word, in UTF-8 (valid until the next stemming).
    const QByteArray &stemOf(std::string_view folded) const
    {
        const QByteArray word = QByteArray::fromRawData(folded.data(), qsizetype(folded.size())); // no copy to look up
        if (const auto known = stems.constFind(word); known != stems.constEnd())
            return known.value();
        const sb_symbol *stem =
            sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol *>(folded.data()), int(folded.size()));
        lastStem = stem ? QByteArray(reinterpret_cast<const char *>(stem), sb_stemmer_length(stemmer))
                        : QByteArray(folded.data(), qsizetype(folded.size()));
        if (stems.size() < kMostStems)
            stems.insert(QByteArray(folded.data(), qsizetype(folded.size())), lastStem);
        return lastStem;
    }

    QString stemOf(const QString &folded) const
    {
        const QByteArray word = folded.toUtf8();
        return QString::fromUtf8(stemOf(std::string_view(word.constData(), size_t(word.size()))));
    }

    // What the index holds of a text: its folded words, each stemmed, in order.
    QByteArray indexed(const QString &text) const
    {
        QByteArray out;
        out.reserve(text.size());
        searchfolding::forEachFoldedWord(text, [&](std::string_view word) {
            if (!out.isEmpty())
                out += ' ';
            out += stemOf(word);
        });
        return out;
    }

    // Gives a slide its text in the index, in place of the one it had there
    // (before; none for a slide not indexed yet, the case of a course loading).
    void index(qint32 slide, const Entry *before, const Entry &now)
    {
        if (!usable)
            return;
        if (before)
            write(remove, slide, *before); // exactly as it was indexed: the same folding and stems
        write(insert, slide, now);
    }

    void write(sqlite3_stmt *statement, qint32 slide, const Entry &e)
    {
        const QByteArray columns[] = {indexed(e.chapter), indexed(e.title), indexed(e.words)};
        sqlite3_bind_int(statement, 1, slide);
        for (int i = 0; i < 3; ++i)
            sqlite3_bind_text(statement, i + 2, columns[i].constData(), int(columns[i].size()), SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }

    // The query in the index's own syntax: each word its stem, quoted words a
    // phrase of stems, the word being typed its stem or a prefix of a stem,
    // every part needed. Every token is quoted: no text is an operator.
    QByteArray matchOf(const QString &query, const QueryWords &q) const
    {
        QStringList parts;
        bool lastIsPhrase = false;
        const QStringList pieces = query.split(u'"');
        for (int i = 0; i < pieces.size(); ++i) {
            const QStringList words = searchfolding::foldedWords(pieces.at(i));
            if (words.isEmpty())
                continue;
            lastIsPhrase = i % 2 == 1; // inside quotes, closed or not
            if (lastIsPhrase) {
                QStringList phrase;
                for (const QString &w : words)
                    phrase << stemOf(w);
                parts << u'"' + phrase.join(u' ') + u'"';
                continue;
            }
            for (const QString &w : words)
                parts << u'"' + stemOf(w) + u'"';
        }
        // The word being typed (nothing after it): its stem or any word it begins.
        if (!q.prefix.isEmpty() && !parts.isEmpty()) {
            if (lastIsPhrase)
                parts.last() += QStringLiteral(" *");
            else
                parts.last() = QStringLiteral("(%1 OR \"%2\" *)").arg(parts.last(), q.prefix);
        }
        return parts.join(QStringLiteral(" AND ")).toUtf8();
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
        // Read up to the first match only; then the words shown.
        int first = -1;
        for (int i = 0; i < tokens.size() && first < 0; ++i) {
            if (matches(tokens.at(i), q)) {
                first = i;
                if (firstMatch)
                    *firstMatch = wordWithin(tokens.at(i));
            }
        }
        const int from = first < 0 ? 0 : std::max(0, first - kWordsBefore);
        const int to = std::min(int(tokens.size()), from + kSnippetWords);
        QVector<bool> hit(tokens.size());
        for (int i = from; i < to; ++i)
            hit[i] = i == first || (i > first && first >= 0 && matches(tokens.at(i), q));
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
    sqlite3_exec(d->db, "BEGIN", nullptr, nullptr, nullptr);
    for (const SlideText &s : slides) {
        Impl::Entry e{s.title, s.chapter, s.words};
        const auto known = d->entries.find(s.slide);
        d->index(s.slide, known == d->entries.end() ? nullptr : &known->second, e);
        d->entries[s.slide] = std::move(e);
    }
    sqlite3_exec(d->db, "COMMIT", nullptr, nullptr, nullptr);
}

void CourseSearch::setWords(qint32 slide, const QString &words)
{
    QMutexLocker lock(&mutex_);
    const auto known = d->entries.find(slide);
    Impl::Entry e = known == d->entries.end() ? Impl::Entry() : known->second;
    e.words = words;
    d->index(slide, known == d->entries.end() ? nullptr : &known->second, e);
    d->entries[slide] = std::move(e);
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

    const QByteArray match = d->matchOf(folded, words);
    if (!d->usable || match.isEmpty())
        return {};
    sqlite3_bind_text(d->find, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(d->find, 2, MostHits);
    QVector<qint32> slides;
    while (sqlite3_step(d->find) == SQLITE_ROW)
        slides << sqlite3_column_int(d->find, 0);
    sqlite3_reset(d->find); // a query the index refuses ends here with no results
    hits.reserve(slides.size());
    for (const qint32 slide : std::as_const(slides))
        hits << d->hitFor(slide, words);
    return hits;
}
