#include <QFontMetrics>
#include <QTest>
#include <QtEndian>

#include "support/label_ink.h"
#include "support/qt_screenshot.h"
#include "ui/html_label.h"
#include "ui/window_font.h"

// The window font draws every German letter whole: a label's line is high enough for the dots of a capital
// umlaut, and the lines of a label do not run into each other.
class TestWindowFont : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void labelShowsUmlautDots_data();
    void labelShowsUmlautDots();
    void lineHoldsCapitalUmlauts_data();
    void lineHoldsCapitalUmlauts();
    void fontFileWithWindowsLineMetrics();
    void notAFontFileStaysUnchanged_data();
    void notAFontFileStaysUnchanged();
};

void TestWindowFont::initTestCase()
{
    registerWindowFont();
}

void TestWindowFont::labelShowsUmlautDots_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("withoutUmlauts");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("defaultBold");
    QTest::addColumn<int>("umlauts");

    QTest::newRow("about link") << "<A href=\"x\">Über</A> "
                                << "<A href=\"x\">Uber</A> " << 12 << false << 1;
    QTest::newRow("capitals, first line") << "Ä Ö Ü"
                                          << "A O U" << 12 << false << 3;
    QTest::newRow("bold capitals, first line") << "<b>Ä Ö Ü</b>"
                                               << "<b>A O U</b>" << 12 << false << 3;
    QTest::newRow("second line of the bold header") << "Kopfdaten der Rechnung<br>Ä Ö Ü"
                                                    << "Kopfdaten der Rechnung<br>A O U" << 12 << true << 3;
    QTest::newRow("third line, normal weight")
        << "Kopfdaten<br></b>Relevante Daten<br>Einfügen Übernehmen"
        << "Kopfdaten<br></b>Relevante Daten<br>Einfugen Ubernehmen" << 12 << true << 2;
    QTest::newRow("message box") << "Änderungen übernehmen?"
                                 << "Anderungen ubernehmen?" << 19 << true << 2;
}

void TestWindowFont::labelShowsUmlautDots()
{
    QFETCH(QString, markup);
    QFETCH(QString, withoutUmlauts);
    QFETCH(int, pixelSize);
    QFETCH(bool, defaultBold);
    QFETCH(int, umlauts);

    HtmlLabel with(markup, nullptr, defaultBold);
    HtmlLabel without(withoutUmlauts, nullptr, defaultBold);
    for (HtmlLabel* label : {&with, &without}) {
        label->setFont(windowFont(pixelSize));
        label->setStyleSheet(QStringLiteral("QLabel{background:#FFFFFF}"));
    }
    // One size for both: a synthesized bold capital with dots may be a pixel wider than the one without.
    const QSize size = with.sizeHint().expandedTo(without.sizeHint());
    QVERIFY(size.width() - without.sizeHint().width() <= 1);
    with.resize(size);
    without.resize(size);
    saveScreenshot(with,
                   QStringLiteral("umlauts-%1").arg(QString::fromLatin1(QTest::currentDataTag())).replace(' ', '-'));
    // Each umlaut has two dots of at least one clearly visible pixel each.
    QCOMPARE_GE(markPixels(with, without), 2 * umlauts);
}

void TestWindowFont::lineHoldsCapitalUmlauts_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");

    QTest::newRow("window") << 12 << false;
    QTest::newRow("attachment list") << 13 << true;
    QTest::newRow("message box") << 19 << true;
    QTest::newRow("message box, normal weight") << 19 << false;
}

void TestWindowFont::lineHoldsCapitalUmlauts()
{
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    const QFont font = windowFont(pixelSize, bold);
    const QFontMetrics metrics(font);
    // A label's line shows nothing above its ascent, and the next line begins below its descent.
    QCOMPARE_LE(inkAboveBaseline(font, QStringLiteral("ÄÖÜ")), metrics.ascent());
    QCOMPARE_GE(metrics.lineSpacing(), metrics.ascent() + metrics.descent());
}

namespace {

// A TrueType file of the given tables (tag and content), as the offset table and the table records describe.
QByteArray fontFile(const QList<std::pair<QByteArray, QByteArray>>& tables)
{
    QByteArray file(12 + 16 * tables.size(), '\0');
    qToBigEndian<quint32>(0x00010000U, file.data());
    qToBigEndian<quint16>(static_cast<quint16>(tables.size()), file.data() + 4);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        char* record = file.data() + 12 + 16 * i;
        std::copy_n(tables[i].first.constData(), 4, record);
        qToBigEndian<quint32>(static_cast<quint32>(file.size()), record + 8);
        qToBigEndian<quint32>(static_cast<quint32>(tables[i].second.size()), record + 12);
        file += tables[i].second;
    }
    return file;
}

QByteArray os2Table(quint16 fsSelection)
{
    QByteArray table(96, '\0');
    qToBigEndian<quint16>(fsSelection, table.data() + 62);
    return table;
}

quint16 fsSelectionOf(const QByteArray& file, qsizetype tableIndex)
{
    const quint32 offset = qFromBigEndian<quint32>(file.constData() + 12 + 16 * tableIndex + 8);
    return qFromBigEndian<quint16>(file.constData() + offset + 62);
}

} // namespace

void TestWindowFont::fontFileWithWindowsLineMetrics()
{
    const QByteArray strike("strike data");
    const QByteArray original =
        fontFile({{"EBDT", strike}, {"EBLC", strike}, {"OS/2", os2Table(0x00C0)}, {"glyf", strike}});
    const QByteArray changed = withWindowsLineMetrics(original);
    QCOMPARE(changed.size(), original.size());
    // The typographic-metrics flag is off, the regular flag stays.
    QCOMPARE(fsSelectionOf(changed, 2), quint16(0x0040));
    // The bitmap strikes are no longer found under their tags; the outlines are.
    QCOMPARE(changed.mid(12, 4), QByteArray("xBDT"));
    QCOMPARE(changed.mid(12 + 16, 4), QByteArray("xBLC"));
    QCOMPARE(changed.mid(12 + 48, 4), QByteArray("glyf"));
    // Nothing else of the file changes.
    QCOMPARE(changed.mid(12 + 64), [&] {
        QByteArray rest = original.mid(12 + 64);
        const qsizetype os2 = 2 * strike.size() + 62;
        qToBigEndian<quint16>(0x0040, rest.data() + os2);
        return rest;
    }());
}

void TestWindowFont::notAFontFileStaysUnchanged_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("Tahoma, 12 Pixel, bitte");
    QByteArray cff = fontFile({{"EBLC", "x"}});
    std::copy_n("OTTO", 4, cff.data());
    QTest::newRow("not TrueType outlines") << cff;
    QTest::newRow("directory cut short") << fontFile({{"EBLC", "x"}, {"OS/2", os2Table(0x00C0)}}).left(30);
    QByteArray farOs2 = fontFile({{"OS/2", os2Table(0x00C0)}});
    qToBigEndian<quint32>(0x7FFFFFF0U, farOs2.data() + 12 + 8);
    QTest::newRow("OS/2 table beyond the end") << farOs2;
    QTest::newRow("OS/2 table too short") << fontFile({{"OS/2", os2Table(0x00C0).left(40)}});
}

void TestWindowFont::notAFontFileStaysUnchanged()
{
    QFETCH(QByteArray, file);
    QCOMPARE(withWindowsLineMetrics(file), file);
}

QTEST_MAIN(TestWindowFont)
#include "tst_window_font.moc"
