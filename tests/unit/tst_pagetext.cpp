// A page slide's words as the search reads them when the course has no
// slide-text file: what a reader sees, pictures' alt text, no script, style or
// markup, character references decoded, the page's own encoding.
#include "QmTest.h"

#include "viewer/PageText.h"

// Each row gives the raw bytes of a page and the exact text expected, spaces included, so both the
// decoding and the removal of markup are checked in one comparison.
class TestPageText : public QObject {
    Q_OBJECT
private slots:
    void wordsOf_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("words");
        // The title is left out, and line breaks and tabs between words become single spaces.
        QTest::newRow("body text") << QByteArray("<html><head><title>Onglet</title></head><body><h1>La reine</h1>\n<p>vit <b>cinq</b>\tans</p></body></html>")
                                   << QStringLiteral("La reine vit cinq ans");
        QTest::newRow("script and style left out")
            << QByteArray("<body><script>var miel = 1;</script><style>p{color:red}</style><p>Cire</p><SCRIPT type=x>ruche</SCRIPT ></body>")
            << QStringLiteral("Cire");
        QTest::newRow("comments left out") << QByteArray("<p>a<!-- cache --> b</p>") << QStringLiteral("a b");
        QTest::newRow("alt text kept") << QByteArray("<p>Voir</p><img src=\"r.png\" alt=\"Une ruche en bois\"><img alt='frelon' src=x>")
                                       << QStringLiteral("Voir Une ruche en bois frelon");
        // References are decoded after the tags are gone, otherwise "&lt;ici&gt;" would be dropped
        // as a tag. An unknown reference stays as written.
        QTest::newRow("references") << QByteArray("<p>S&eacute;curit&#233; &amp; d&#xE9;fense&nbsp;: &lt;ici&gt; &bogus;</p>")
                                    << QStringLiteral("Sécurité & défense : <ici> &bogus;");
        QTest::newRow("utf-8") << QByteArray("<p>Sécurité</p>") << QStringLiteral("Sécurité");
        QTest::newRow("windows-1252 by its meta")
            << QByteArray("<meta charset=\"windows-1252\"><p>S\xe9" "curit\xe9</p>") << QStringLiteral("Sécurité");
        // The byte E9 followed by "c" is not valid UTF-8, so the text is read in a single-byte
        // encoding where E9 is é.
        QTest::newRow("not utf-8, no meta") << QByteArray("<p>S\xe9" "curit\xe9</p>") << QStringLiteral("Sécurité");
        // Without a closing tag the script's content is kept as words, so the rest of the page is
        // not lost.
        QTest::newRow("unclosed script") << QByteArray("<p>avant</p><script>tout le reste") << QStringLiteral("avant tout le reste");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void wordsOf()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, words);
        QCOMPARE(pagetext::wordsOf(html), words);
    }
};

QTEST_GUILESS_MAIN(TestPageText)
#include "tst_pagetext.moc"
