/*
 * Checks the Twofish block cipher and the settings built on it, where a short text is held as one
 * 16-byte block in 32 hex digits. Known key, plain and cipher triples test the block functions in
 * both directions, and a 49-step chain tests them on their own output. The setting tests then go
 * through EncipherSetting and DecipherSetting, which answer an empty string to input they refuse.
 * Text is accepted for enciphering only if deciphering gives it back unchanged.
 */
#include "QmTest.h"

#include "course/Twofish.h"

namespace {
QByteArray hex(const char *digits)
{
    // fromHex skips characters that are not hex digits, so a typing slip in a test value shortens
    // the array instead of raising an error.
    return QByteArray::fromHex(digits);
}
// Shared by the stored values below: they hold for these sixteen bytes only, so changing the key
// means recomputing them.
const QByteArray kFieldKey = hex("000102030405060708090A0B0C0D0E0F");
} // namespace

class TestTwofish : public QObject {
    Q_OBJECT
private slots:
    void publishedVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        const QByteArray zero(16, '\0');
        QTest::newRow("I=1") << zero << zero << hex("9F589F5CF6122C32B6BFEC2F2AE8C35A");
        // The rows are linked: the plain text is the cipher of the row before, and in I=3 the key
        // is the plain text of I=2.
        QTest::newRow("I=2") << zero << hex("9F589F5CF6122C32B6BFEC2F2AE8C35A") << hex("D491DB16E7B1C39E86CB086B789F5419");
        QTest::newRow("I=3") << hex("9F589F5CF6122C32B6BFEC2F2AE8C35A") << hex("D491DB16E7B1C39E86CB086B789F5419")
                             << hex("019F9809DE1711858FAAC3A3BA20FBC3");
        QTest::newRow("I=4") << hex("D491DB16E7B1C39E86CB086B789F5419") << hex("019F9809DE1711858FAAC3A3BA20FBC3")
                             << hex("6363977DE839486297E661C6C9D668EB");
        QTest::newRow("I=49") << hex("BCA724A54533C6987E14AA827952F921") << hex("6B459286F3FFD28D49F15B1581B08E42")
                              << hex("5D9D4EEFFA9151575524F115815A12E0");
    }
    void publishedVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        QCOMPARE(qm::twofishEncipherBlock(key, plain), cipher);
        QCOMPARE(qm::twofishDecipherBlock(key, cipher), plain);
    }

    void chainReachesStep49()
    {
        QByteArray key(16, '\0'), plain(16, '\0'), cipher;
        for (int step = 1; step <= 49; ++step) {
            cipher = qm::twofishEncipherBlock(key, plain);
            // A refused block would come back with another size; stopping here names the step at
            // fault.
            QCOMPARE(cipher.size(), 16);
            // The last step does not shift its values, so key and plain still hold the inputs of
            // step 49 for the checks below.
            if (step < 49) {
                // The key must take the old plain text before plain is overwritten with the
                // cipher.
                key = plain;
                plain = cipher;
            }
        }
        QCOMPARE(key, hex("BCA724A54533C6987E14AA827952F921"));
        QCOMPARE(plain, hex("6B459286F3FFD28D49F15B1581B08E42"));
        QCOMPARE(cipher, hex("5D9D4EEFFA9151575524F115815A12E0"));
    }

    void fieldValues_data()
    {
        QTest::addColumn<QString>("clear");
        QTest::addColumn<QString>("stored");
        QTest::newRow("user") << "alice" << "757D0D653033C16D85F2BB2A7DF282A3";
        QTest::newRow("password with colon") << "s3cr:et" << "8AB07954F63C486D55C5C5FD141DEF17";
        // Exactly 16 bytes fill the block; shorter texts are filled up, and the zero bytes vanish
        // again on deciphering.
        QTest::newRow("16 bytes, no padding") << "course.localhost" << "9BE1087CEE43D395550E8788FE68A697";
        QTest::newRow("host and port") << "127.0.0.1:39609" << "9FB2C59CDD0663A28C6860C5714546A5";
    }
    void fieldValues()
    {
        QFETCH(QString, clear);
        QFETCH(QString, stored);
        QCOMPARE(qm::EncipherSetting(clear, kFieldKey), stored);
        QCOMPARE(qm::DecipherSetting(stored, kFieldKey), clear);
        // Stored digits are written in upper case but read in either case.
        QCOMPARE(qm::DecipherSetting(stored.toLower(), kFieldKey), clear);
    }

    void roundTripKeepsUtf8()
    {
        const QByteArray key = hex("F00DFACE0123456789ABCDEF00112233");
        const QString value = QStringLiteral("élève-ü");
        const QString stored = qm::EncipherSetting(value, key);
        // The text is 7 characters but 10 bytes in UTF-8. It still fits one block, hence 32
        // digits.
        QCOMPARE(stored.size(), 32);
        QCOMPARE(stored, stored.toUpper());
        QCOMPARE(qm::DecipherSetting(stored, key), value);
    }

    void zeroBytesAreDroppedWherever()
    {
        // The length 16 is given because the zero bytes inside would otherwise end the text after
        // "ab".
        const QByteArray block("ab\0cd\0\0e\0\0\0\0\0\0\0\0", 16);
        // The block function is called directly, since EncipherSetting refuses a text with a zero
        // character.
        const QString stored = qm::toUpperHex(qm::twofishEncipherBlock(kFieldKey, block));
        QCOMPARE(qm::DecipherSetting(stored, kFieldKey), QStringLiteral("abcde"));
    }

    void notExactly32HexDigits_isEmpty_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << "";
        QTest::newRow("31 digits") << "757D0D653033C16D85F2BB2A7DF282A";
        QTest::newRow("33 digits") << "757D0D653033C16D85F2BB2A7DF282A3F";
        // Two whole blocks are refused as well: a setting is one block, never a series.
        QTest::newRow("64 digits") << "757D0D653033C16D85F2BB2A7DF282A3757D0D653033C16D85F2BB2A7DF282A3";
        QTest::newRow("not hex") << "757D0D653033C16D85F2BB2A7DF282AG";
        // The value is not trimmed, so the space makes it 33 characters long.
        QTest::newRow("surrounding space") << " 757D0D653033C16D85F2BB2A7DF282A3";
    }
    void notExactly32HexDigits_isEmpty()
    {
        QFETCH(QString, value);
        QCOMPARE(qm::DecipherSetting(value, kFieldKey), QString());
    }

    void wrongKeySize_isEmpty()
    {
        // The stored value is a good one, so only the 15-byte key can cause the empty result.
        QCOMPARE(qm::DecipherSetting("757D0D653033C16D85F2BB2A7DF282A3", QByteArray(15, 'k')), QString());
        QCOMPARE(qm::EncipherSetting("alice", QByteArray()), QString());
    }

    void encipherRefusesWhatCannotComeBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("17 bytes") << "content.localhost";
        // The limit counts bytes, not characters: é takes 2 and the 15 digits take 15, which makes
        // 17.
        QTest::newRow("16 chars, 17 UTF-8 bytes") << QStringLiteral("é123456789012345");
        QTest::newRow("empty") << "";
        // The explicit length keeps the zero in the text. Deciphering would drop it and return
        // "ab".
        QTest::newRow("zero character") << QString::fromUtf8("a\0b", 3);
        // At the start of the bytes U+FEFF would be read as a byte order mark and lost; elsewhere
        // it is kept, as the accepted rows below show.
        QTest::newRow("starts with U+FEFF") << QStringLiteral(u"\uFEFFhost");
        QTest::newRow("only U+FEFF") << QStringLiteral(u"\uFEFF");
        // Half a surrogate pair has no UTF-8 form, so it could not come back as typed.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "ab";
    }
    void encipherRefusesWhatCannotComeBack()
    {
        QFETCH(QString, value);
        QString error;
        QCOMPARE(qm::EncipherSetting(value, kFieldKey, &error), QString());
        // The empty result is paired with a reason, so a caller can tell the user why the value
        // was refused.
        QVERIFY(!error.isEmpty());
    }

    // Whatever is given out deciphers to the very text that was typed.
    void encipherKeepsWhatItAccepts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("U+FEFF inside") << QStringLiteral(u"a\uFEFFb");
        QTest::newRow("U+FEFF at the end") << QStringLiteral(u"host\uFEFF");
        // Outer spaces are part of the value and must not be trimmed.
        QTest::newRow("spaces around") << " a b ";
        QTest::newRow("emoji") << QStringLiteral(u"x\U0001F600y");
    }
    void encipherKeepsWhatItAccepts()
    {
        QFETCH(QString, value);
        QString error;
        // This local hides the hex() helper for the rest of the method.
        const QString hex = qm::EncipherSetting(value, kFieldKey, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(qm::DecipherSetting(hex, kFieldKey), value);
    }

    void keyFromHex()
    {
        QCOMPARE(qm::keyFromHex("000102030405060708090a0b0c0d0e0f"), kFieldKey);
        // A key of the wrong length gives an empty array, which EncipherSetting in turn answers
        // with an empty string.
        QCOMPARE(qm::keyFromHex("0001"), QByteArray());
    }
};

QM_TEST_MAIN(TestTwofish)
#include "tst_twofish.moc"
