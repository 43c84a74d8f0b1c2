/*
 * Checks how the label markup is turned into Qt rich text and into plain text. The translates
 * table compares exact strings: every stretch of text becomes its own span with an explicit
 * weight, 400 or 700, and colour where a font tag sets one. Bold is a single on/off state, so a
 * second <b> adds nothing and the first </b> ends it. The other tests feed the output to a
 * QTextDocument to check that rendered weights and link anchors come out as the markup says.
 */
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "ui/label_markup.h"

// The label markup as Qt rich text: bold is a state switched by the tags, every stretch carries its weight.
class TestLabelMarkup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void translates_data();
    void translates();
    void rendersStretchesWithTheirWeight();
    void linkKeepsItsAnchor();
    void plainText();
};

namespace {
// The argument is inserted as is, so expected text must already be escaped, as in the &amp; rows.
QString normal(const QString& text)
{
    return QStringLiteral("<span style=\"font-weight:400;\">%1</span>").arg(text);
}
QString bold(const QString& text)
{
    return QStringLiteral("<span style=\"font-weight:700;\">%1</span>").arg(text);
}
} // namespace

void TestLabelMarkup::translates_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("defaultBold");
    QTest::addColumn<QString>("richText");

    QTest::newRow("plain") << "Anhänge:" << false << normal("Anhänge:");
    QTest::newRow("bold by default") << "Achtung" << true << bold("Achtung");
    // defaultBold starts the label bold, and the leading </b> switches it off until <b>.
    QTest::newRow("leading </b> in a box") << "</b>Der Port <b>8080</b> ist belegt." << true
                                           << normal("Der Port ") + bold("8080") + normal(" ist belegt.");
    QTest::newRow("upper-case tags") << "a<B>b</B>c" << false << normal("a") + bold("b") + normal("c");
    QTest::newRow("no nesting: </b> ends bold")
        << "<b>Achtung: <b>Port</b> belegt</b>" << false << bold("Achtung: ") + bold("Port") + normal(" belegt");
    QTest::newRow("line breaks in any case")
        << "a<br>b<BR>c" << false << normal("a") + "<br/>" + normal("b") + "<br/>" + normal("c");
    // Each of \r and \n becomes a blank, hence the two spaces.
    QTest::newRow("line end in text is a blank") << "a\r\nb" << false << normal("a  b");
    QTest::newRow("font colour, quoted") << "Felder <FONT color=\"#FF0000\"><B>rot</B></FONT> hervorgehoben" << false
                                         << normal("Felder ") +
                                                "<span style=\"font-weight:700;color:#ff0000;\">rot</span>" +
                                                normal(" hervorgehoben");
    QTest::newRow("font colour, unquoted, nested fonts")
        << "<font color=#0000FF>a<font color=\"#FF0000\">b</font>c</font>d" << false
        << "<span style=\"font-weight:400;color:#0000ff;\">a</span>"
           "<span style=\"font-weight:400;color:#ff0000;\">b</span>"
           "<span style=\"font-weight:400;color:#0000ff;\">c</span>" +
               normal("d");
    // A named colour constant maps to #ff0000. The font tag is left unclosed, and the text still
    // gets both the bold and the colour.
    QTest::newRow("colour constant of a form, unclosed")
        << "<b><font color=\"clred\"/font>Fehlt!" << false
        << "<span style=\"font-weight:700;color:#ff0000;\">Fehlt!</span>";
    QTest::newRow("link") << "<A href=\"x\">Über</A> " << false
                          << "<a href=\"x\">" + normal("Über") + "</a>" + normal(" ");
    // && stands for one literal ampersand, which is then escaped.
    QTest::newRow("double ampersand") << "Telefon && Email" << false << normal("Telefon &amp; Email");
    QTest::newRow("text that looks like html is escaped")
        << "a < b & c > d <i>" << false << normal("a &lt; b &amp; c &gt; d &lt;i&gt;");
    // Empty markup gives an empty string even when bold by default.
    QTest::newRow("empty") << "" << true << "";
}

void TestLabelMarkup::translates()
{
    QFETCH(QString, markup);
    QFETCH(bool, defaultBold);
    QFETCH(QString, richText);
    QCOMPARE(labelMarkupToRichText(markup, defaultBold), richText);
}

void TestLabelMarkup::rendersStretchesWithTheirWeight()
{
    QTextDocument document;
    QFont boldFont = document.defaultFont();
    boldFont.setBold(true);
    document.setDefaultFont(boldFont); // the weights must not depend on the label's font
    document.setHtml(labelMarkupToRichText(u"</b>normal <b>fett</b> wieder", true));
    QList<std::pair<QString, bool>> runs;
    // Walks the fragments of the first block. Anything at or above QFont::Bold counts as bold.
    for (auto it = document.begin().begin(); !it.atEnd(); ++it)
        runs.append({it.fragment().text(), it.fragment().charFormat().fontWeight() >= QFont::Bold});
    const QList<std::pair<QString, bool>> expected{{"normal ", false}, {"fett", true}, {" wieder", false}};
    QCOMPARE(runs, expected);
}

void TestLabelMarkup::linkKeepsItsAnchor()
{
    QTextDocument document;
    // defaultBold is left to its default here. Both links must keep their own href.
    document.setHtml(labelMarkupToRichText(u"<A href=\"hlp\">Leitweg-ID</A>: <A href=\"tel\">Auto</A>"));
    QStringList anchors;
    for (auto it = document.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            anchors << it.fragment().charFormat().anchorHref();
    QCOMPARE(anchors, QStringList({"hlp", "tel"}));
}

void TestLabelMarkup::plainText()
{
    // Tags are dropped, <br> becomes a newline and && a single ampersand.
    QCOMPARE(labelMarkupToPlainText(u"<b>Leitweg-ID</b><br>Telefon && <A href=\"x\">Mail</A>"),
             QStringLiteral("Leitweg-ID\nTelefon & Mail"));
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestLabelMarkup)
#include "tst_label_markup.moc"
