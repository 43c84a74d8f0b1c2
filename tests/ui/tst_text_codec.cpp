/*
 * Checks the conversion between Windows-1252 bytes and QString both ways, and
 * charactersOutsideCp1252. Round-tripping the sample gives back identical bytes. The rows show
 * that each character not encodable in Windows-1252 is returned once, in order of first
 * appearance, and that a surrogate pair counts as one character.
 */
#include <QTest>

#include "ui/text_codec.h"

// The text of the system (Windows-1252) and the text of the widgets.
class TestTextCodec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void outside_data();
    void outside();
};

void TestTextCodec::roundTrip()
{
    const std::string cp1252 = "M\xfcller \x80 \x84Gr\xfc\xdf"
                               "e\x93 \x9a";
    const QString text = qStringFromCp1252(cp1252);
    QCOMPARE(text, QString::fromUtf8("Müller € „Grüße“ š"));
    QCOMPARE(cp1252FromQString(text), cp1252);
}

void TestTextCodec::outside_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outside");
    QTest::newRow("all fits") << QString::fromUtf8("Straße 5, € 3 – „x“") << "";
    QTest::newRow("polish l") << QString::fromUtf8("Łódź ul. Wólczańska") << QString::fromUtf8("Łźń");
    QTest::newRow("check mark once") << QString::fromUtf8("✓ ok ✓") << QString::fromUtf8("✓");
    QTest::newRow("emoji is one character") << QString::fromUtf8("a😀b") << QString::fromUtf8("😀");
}

void TestTextCodec::outside()
{
    QFETCH(QString, text);
    QFETCH(QString, outside);
    QCOMPARE(charactersOutsideCp1252(text), outside);
}

QTEST_MAIN(TestTextCodec)
#include "tst_text_codec.moc"
