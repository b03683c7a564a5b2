// The course search's matching: which slides a query finds and which it must
// not, whatever the case, the accents or the French word form, the last word
// a prefix while typed, phrases in quotes, numbers; a query typed afresh
// finds what the same query reached by editing finds; any text is a query.
#include "QmTest.h"

#include "viewer/CourseSearch.h"

#include <algorithm>

namespace {
// A small course: the slides' words, the slide list's titles, two chapters.
QVector<SlideText> course()
{
    return {
        {1, QStringLiteral("Accueil"), QStringLiteral("La ruche"), QStringLiteral("Bienvenue dans ce cours.")},
        {2, QStringLiteral("La reine"), QString(), QStringLiteral("La reine vit jusqu'à cinq ans ; les ouvrières quelques semaines.")},
        {3, QStringLiteral("Défense"), QString(), QStringLiteral("Les abeilles, chacune protège la colonie. SÉCURITÉ de la ruche.")},
        {4, QStringLiteral("Le miel"), QStringLiteral("Les produits"), QStringLiteral("Une abeille produit 12 g de miel en 2024, l'été.")},
        {5, QStringLiteral("Cire"), QString(), QStringLiteral("On protège la cire ; la reine ne vit pas ici. Œufs pondus.")},
        {6, QStringLiteral("Pollen"), QString(), QStringLiteral("Vit reine la dans le désordre : pollen et propolis.")},
        // Letters beyond Latin, and a ligature as a document's extracted text has it.
        {7, QStringLiteral("Ailleurs"), QString(), QStringLiteral("En grec ΜΈΛΙΣΣΑ, en japonais ミツバチ. Des \uFB02eurs butinées.")},
    };
}

QList<int> slidesOf(const QVector<SearchHit> &hits)
{
    QList<int> out;
    for (const SearchHit &h : hits)
        out << h.slide;
    return out;
}
} // namespace

class TestCourseSearch : public QObject {
    Q_OBJECT
private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<QList<int>>("notFound");
        using L = QList<int>;
        QTest::newRow("plain word") << "propolis" << L{6} << L{1, 2, 3, 4, 5};
        QTest::newRow("letter case") << "PROPOLIS " << L{6} << L{1, 2, 3, 4, 5};
        QTest::newRow("no accents typed") << "securite" << L{3} << L{1, 2, 4, 5, 6};
        QTest::newRow("accents typed, none written") << "bienvénue" << L{1} << L{2, 3, 4, 5, 6};
        QTest::newRow("singular finds plural") << "abeille " << L{3, 4} << L{1, 2, 5, 6};
        QTest::newRow("infinitive finds conjugated") << "protéger " << L{3, 5} << L{1, 2, 4, 6};
        QTest::newRow("last word a prefix") << "propo" << L{6} << L{1, 2, 3, 4, 5};
        QTest::newRow("prefix after a space is a word") << "propo " << L{} << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("all words needed") << "reine cire" << L{5} << L{1, 2, 3, 4, 6};
        QTest::newRow("phrase kept together") << "\"la reine vit\"" << L{2} << L{1, 3, 4, 5, 6};
        QTest::newRow("phrase still open") << "\"la reine vit" << L{2} << L{1, 3, 4, 5, 6};
        QTest::newRow("words apart without quotes") << "la reine vit" << L{2, 5, 6} << L{1, 3, 4};
        QTest::newRow("number") << "2024" << L{4} << L{1, 2, 3, 5, 6};
        QTest::newRow("number and word") << "12 miel" << L{4} << L{1, 2, 3, 5, 6};
        QTest::newRow("elided article") << "l'ete" << L{4} << L{1, 2, 3, 5, 6};
        QTest::newRow("ligature") << "oeufs" << L{5} << L{1, 2, 3, 4, 6};
        QTest::newRow("other script, accents and case") << "μέλισσα" << L{7} << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("Japanese word") << "ミツバチ" << L{7} << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("ligature spelled out") << "fleur " << L{7} << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("chapter title") << "produits" << L{4} << L{1, 2, 3, 5, 6};
        QTest::newRow("slide list title") << "accueil" << L{1} << L{2, 3, 4, 5, 6};
        QTest::newRow("one letter finds nothing yet") << "r" << L{} << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("only punctuation") << "!?;:\"\"'" << L{} << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("word not there") << "frelon" << L{} << L{1, 2, 3, 4, 5, 6};
    }
    void matching()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, found);
        QFETCH(QList<int>, notFound);
        CourseSearch search;
        search.add(course());
        const QList<int> got = slidesOf(search.search(query));
        for (int slide : found)
            QVERIFY2(got.contains(slide), qPrintable(QStringLiteral("slide %1 not found: %2").arg(slide).arg(
                                               QDebug::toString(got))));
        for (int slide : notFound)
            QVERIFY2(!got.contains(slide), qPrintable(QStringLiteral("slide %1 found").arg(slide)));
    }

    // The same query, typed afresh or reached by editing another one, finds the
    // same slides in the same order.
    void typedAfreshOrEdited_data()
    {
        QTest::addColumn<QStringList>("keystrokes"); // each text the field holds in turn
        QTest::newRow("word replaced") << QStringList{"re", "rei", "reine", "rein", "rei", "re", "r", "", "ab", "abeille"};
        QTest::newRow("accent removed") << QStringList{"sé", "séc", "sécu", "sec", "secu", "securite", "abeille"};
        QTest::newRow("quote closed then removed") << QStringList{"\"la", "\"la reine\"", "\"la reine", "abeille"};
        QTest::newRow("middle word edited") << QStringList{"la reine vit", "la rein vit", "la ruche vit", "abeille"};
    }
    void typedAfreshOrEdited()
    {
        QFETCH(QStringList, keystrokes);
        CourseSearch edited;
        edited.add(course());
        for (const QString &text : std::as_const(keystrokes)) {
            const QList<int> afterEdits = slidesOf(edited.search(text));
            CourseSearch fresh;
            fresh.add(course());
            QCOMPARE(afterEdits, slidesOf(fresh.search(text)));
        }
    }

    // A result line: the slide's number, its chapter, the words around the match, the match in bold.
    void resultLine()
    {
        CourseSearch search;
        search.add(course());
        const QVector<SearchHit> hits = search.search(QStringLiteral("securite"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].plain, QStringLiteral("3 · La ruche — … chacune protège la colonie. SÉCURITÉ de la ruche."));
        QVERIFY2(hits[0].rich.contains(QStringLiteral("<b>SÉCURITÉ</b>")), qPrintable(hits[0].rich));
        QVERIFY(!hits[0].rich.contains(QStringLiteral("<b>Les</b>")));
        // Long text: a few words around the match, the rest left out.
        search.setWords(2, QStringLiteral("a b c d e f g h i j k l m n o p q r s t u v w x y z propolis fin alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"));
        const QVector<SearchHit> far = search.search(QStringLiteral("propolis"));
        const auto two = std::find_if(far.begin(), far.end(), [](const SearchHit &h) { return h.slide == 2; });
        QVERIFY(two != far.end());
        QCOMPARE(two->plain, QStringLiteral("2 · La ruche — … w x y z propolis fin alpha beta gamma delta epsilon zeta eta theta …"));
        // Markup in a slide's words is shown as text.
        search.setWords(6, QStringLiteral("<script>pollen</script> & co"));
        const QVector<SearchHit> markup = search.search(QStringLiteral("pollen"));
        QCOMPARE(markup.size(), 1);
        QVERIFY2(markup[0].rich.contains(QStringLiteral("<b>&lt;script&gt;pollen&lt;/script&gt;</b> &amp; co")),
                 qPrintable(markup[0].rich));
    }

    // The best slides first: a word in a title and often in the text before a word met once.
    void bestFirst()
    {
        CourseSearch search;
        search.add({{1, QStringLiteral("Autre"), QString(), QStringLiteral("un frelon passe")},
                     {2, QStringLiteral("Le frelon"), QStringLiteral("Frelons"), QStringLiteral("le frelon asiatique, frelon, frelons")},
                     {3, QStringLiteral("Encore"), QString(), QStringLiteral("rien de tel")}});
        QCOMPARE(slidesOf(search.search(QStringLiteral("frelon"))), (QList<int>{2, 1}));
    }

    // Any text is a query: quotes left open, operators, 1,000 characters, invalid surrogates.
    void anyText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("open quotes") << "\"\"\"la \"reine";
        QTest::newRow("operators") << "reine AND NOT OR NEAR/3 ( ) +- * ~ ^ :";
        QTest::newRow("1000 letters") << QString(1000, u'a');
        QTest::newRow("1000 words") << QStringLiteral("ab ").repeated(333) + u'a';
        QTest::newRow("1000 punctuation") << QStringLiteral("\"'(").repeated(334);
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("reine");
        QTest::newRow("prefix of every word") << "e";
    }
    void anyText()
    {
        QFETCH(QString, query);
        CourseSearch search;
        search.add(course());
        const QVector<SearchHit> hits = search.search(query);
        QVERIFY(hits.size() <= CourseSearch::MostHits);
        // A whole query plus the same one, being typed.
        search.search(query.left(query.size() / 2));
    }

    void wordsKept()
    {
        CourseSearch search;
        search.add(course());
        QCOMPARE(search.wordsOf(5), QStringLiteral("On protège la cire ; la reine ne vit pas ici. Œufs pondus."));
        search.setWords(5, QStringLiteral("frelon"));
        QCOMPARE(search.wordsOf(5), QStringLiteral("frelon"));
        QCOMPARE(slidesOf(search.search(QStringLiteral("frelon"))), (QList<int>{5}));
        QCOMPARE(slidesOf(search.search(QStringLiteral("oeufs "))), QList<int>()); // its old words are gone
        QCOMPARE(slidesOf(search.search(QStringLiteral("cire "))), (QList<int>{5})); // its title stays
        QCOMPARE(search.wordsOf(99), QString());
    }
};

QTEST_GUILESS_MAIN(TestCourseSearch)
#include "tst_coursesearch.moc"
