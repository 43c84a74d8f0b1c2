/*
 * Tests registerKalmoraButton. With a usable install, it writes a three-member XRechnung.json and
 * a 24x24 BMP glyph into ShortButtonManager/additional below the install folder. With an install
 * that findKalmoraInstall reports as unusable, it shows one "Installation" box and writes nothing.
 * When the write fails, it throws EKMError, and when it runs as a window's final load step, the
 * load fails. Each test points kKalmoraHomeVariable at a folder inside the scratch folder. init
 * saves the variable's old value and deletes that folder. cleanup restores the variable and drains
 * the answered boxes, so no test sees another's environment or leftover boxes. Box answers are
 * queued with queueBoxAnswer before the call that shows the box and read back with
 * takeAnsweredBoxes.
 */
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <fstream>
#include <optional>

#include "app/button_registration.h"
#include "editor_fixture.h"
#include "model/json_file.h"
#include "support/qt_screenshot.h"
#include "ui/dim_overlay.h"
#include "ui/html_label.h"

// Kalmora's button for this program: the two files in Kalmora's folder, the "Installation" box when Kalmora is
// missing or too old, and a write error as a load error of the window.
class TestButtonRegistration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void writesTheImageAndTheDescription();
    void unusableKalmoraShowsTheBoxAndWritesNothing_data();
    void unusableKalmoraShowsTheBoxAndWritesNothing();
    void unwritableFolderRaises();
    void writeErrorIsALoadError();
    void installationBoxOverTheLoadedWindow();

private:
    // The install folder lives inside the scratch folder, and init deletes it, so every test
    // starts with no install folder at all.
    [[nodiscard]] std::filesystem::path home() const { return m_scratch.path() / "kalmora"; }
    // Creates the folder first because std::ofstream does not create directories. The version line
    // ends in "\r\n", and findKalmoraInstall still accepts such a file, as
    // writesTheImageAndTheDescription shows.
    void writeVersion(const std::string& text) const
    {
        std::filesystem::create_directories(home());
        std::ofstream(home() / kKalmoraVersionFileName) << text << "\r\n";
    }

    ScratchFolder m_scratch;
    // Empty means the variable was unset before the test, so cleanup unsets it instead of setting
    // it to an empty value.
    std::optional<QByteArray> m_previousHome;
    // Created fresh in init and destroyed in cleanup, so it spans exactly one test function.
    std::unique_ptr<ScopedWaits> m_waits;
};

namespace {
// Only written into the ExeName member and compared as text, so the path need not exist.
const std::filesystem::path kExecutable = "/opt/kalmora-companion/bin/xrechnung";
// The exact colour that must fill the glyph's corners; any near-miss of it is rejected below.
const QColor kFuchsia(255, 0, 255);
} // namespace

// Reads the old variable value before any test changes it; deleting the install folder also works
// when it does not exist yet.
void TestButtonRegistration::init()
{
    m_waits = std::make_unique<ScopedWaits>();
    m_previousHome.reset();
    if (qEnvironmentVariableIsSet(kKalmoraHomeVariable))
        m_previousHome = qgetenv(kKalmoraHomeVariable);
    std::filesystem::remove_all(home());
}

// Restores the environment before dropping m_waits. Boxes answered but not taken by a failed test
// are discarded here.
void TestButtonRegistration::cleanup()
{
    if (m_previousHome)
        qputenv(kKalmoraHomeVariable, *m_previousHome);
    else
        qunsetenv(kKalmoraHomeVariable);
    m_waits.reset();
    (void)takeAnsweredBoxes();
}

void TestButtonRegistration::writesTheImageAndTheDescription()
{
    writeVersion("60.0.12.538");
    // QFile::encodeName gives the path in the local 8-bit encoding that qputenv expects.
    qputenv(kKalmoraHomeVariable, QFile::encodeName(QString::fromStdString(home().string())));
    const KalmoraInstall install = findKalmoraInstall();
    QVERIFY(install.usable());
    registerKalmoraButton(install, kExecutable);
    // A usable install asks nothing, so no box was shown.
    QVERIFY(takeAnsweredBoxes().empty());

    const std::filesystem::path folder = home() / "ShortButtonManager" / "additional";
    TJSONValue button;
    QVERIFY(loadJSONFile(folder / "XRechnung.json", button));
    // Exactly three members: Caption, Glyph and ExeName, and nothing else.
    QCOMPARE(button.count(), std::size_t(3));
    QCOMPARE(memberText(button, "Caption"), std::string("XRechnung"));
    QCOMPARE(memberText(button, "Glyph"), std::string("XRechnung.bmp"));
    QCOMPARE(memberText(button, "ExeName"), kExecutable.string());

    const QString bitmap = QString::fromStdString((folder / "XRechnung.bmp").string());
    QFile file(bitmap);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Checks the BMP signature on disk before QImage decodes the file.
    QCOMPARE(file.read(2), QByteArray("BM"));
    const QImage image(bitmap, "BMP");
    QCOMPARE(image.size(), QSize(24, 24));
    for (const QPoint corner : {QPoint(0, 0), QPoint(23, 0), QPoint(0, 23), QPoint(23, 23)})
        QCOMPARE(image.pixelColor(corner), kFuchsia);
    QVERIFY(image.pixelColor(12, 12) != kFuchsia);
    // Not one blended pixel between the picture and the fuchsia that Kalmora cuts out.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel passes when it is exact fuchsia or is not near it. For example, (255,0,255)
            // passes as exact, white (255,255,255) passes because green is above 200, and
            // (255,40,230) fails because its red is 255, its blue is 200 or more, and its green is
            // at most 200.
            QVERIFY2(c == kFuchsia || c.red() != 255 || c.blue() < 200 || c.green() > 200,
                     qPrintable(QString("pink pixel at %1,%2").arg(x).arg(y)));
        }
}

void TestButtonRegistration::unusableKalmoraShowsTheBoxAndWritesNothing_data()
{
    // init has removed the folder, so "-" leaves nothing on disk. Any other text is written as the
    // version file.
    QTest::addColumn<QString>("version"); // "-": no program folder at all; "": a folder without "version.txt"
    QTest::addColumn<QString>("problem");
    QTest::newRow("not installed") << "-"
                                   << "Der Kalmora-Programmordner";
    QTest::newRow("no version file") << ""
                                     << "Die Versionsangabe";
    QTest::newRow("too old") << "60.0.12.537"
                             << "Kalmora ist zu alt (Version 60.0.12.537)";
}

void TestButtonRegistration::unusableKalmoraShowsTheBoxAndWritesNothing()
{
    QFETCH(QString, version);
    QFETCH(QString, problem);
    if (version == "")
        std::filesystem::create_directories(home());
    else if (version != "-")
        writeVersion(version.toStdString());
    qputenv(kKalmoraHomeVariable, QFile::encodeName(QString::fromStdString(home().string())));
    const KalmoraInstall install = findKalmoraInstall();
    QVERIFY(!install.usable());

    // Queued before the call because the box is answered as soon as it appears.
    queueBoxAnswer(true);
    registerKalmoraButton(install, kExecutable);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Installation"));
    QVERIFY(!boxes[0].error);
    // The box text is two lines joined by "<br>". The first is fixed, and the second starts with
    // the row's problem.
    const QStringList lines = boxes[0].text.split("<br>");
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("XRechnung wird nicht wie erwartet funkionieren!"));
    QVERIFY2(lines[1].startsWith(problem), qPrintable(lines[1]));
    // Not even the ShortButtonManager folder is created.
    QVERIFY(!std::filesystem::exists(home() / "ShortButtonManager"));
}

void TestButtonRegistration::unwritableFolderRaises()
{
    // A file where the folder should be: no folder can be made there, whoever runs the test.
    writeVersion("60.0.12.600");
    // A regular file under the folder's name makes creating the folder fail no matter what
    // permissions the test runs with.
    std::ofstream(home() / "ShortButtonManager") << "kein Ordner";
    KalmoraInstall install;
    // The install is built directly, so kKalmoraHomeVariable plays no part. The empty path
    // component adds a trailing separator.
    install.folder = home() / "";
    install.version = "60.0.12.600";
    try {
        registerKalmoraButton(install, kExecutable);
        QFAIL("no error raised");
    } catch (const EKMError& error) {
        QVERIFY2(QByteArray(error.what()).contains("XRechnung.bmp kann nicht geschrieben werden."), error.what());
    }
    // A write failure is thrown, not shown in a box by registerKalmoraButton.
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestButtonRegistration::writeErrorIsALoadError()
{
    writeVersion("60.0.12.600");
    std::ofstream(home() / "ShortButtonManager") << "kein Ordner";
    qputenv(kKalmoraHomeVariable, QFile::encodeName(QString::fromStdString(home().string())));
    EditorFixture f;
    // The registration runs as the last load step, so its exception reaches the window's load
    // handling.
    f.window->setFinalLoadStep([] { registerKalmoraButton(findKalmoraInstall(), kExecutable); });
    QSignalSpy finished(f.window.get(), &TAttachmentsFrm::loadFinished);
    queueBoxAnswer(true);
    f.window->show();
    // loadFinished fires once with false, the window hides, and editState stays Loading.
    QTRY_COMPARE(finished.size(), 1);
    QTRY_VERIFY(!f.window->isVisible());
    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Loading);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    // The one box is the error itself; no second box asks whether to close.
    QCOMPARE(boxes.size(), std::size_t(1)); // no close query
    QVERIFY(boxes[0].error);
    QVERIFY(boxes[0].text.contains("kann nicht geschrieben werden."));
}

void TestButtonRegistration::installationBoxOverTheLoadedWindow()
{
    // The real box, shown at the end of the load over the filled window; the window is usable afterwards.
    writeVersion("60.0.12.537");
    qputenv(kKalmoraHomeVariable, QFile::encodeName(QString::fromStdString(home().string())));
    EditorFixture f;
    f.window->setFinalLoadStep([] { registerKalmoraButton(findKalmoraInstall(), kExecutable); });
    bool checked = false;
    QTimer poll;
    poll.setInterval(10);
    // The box is modal and runs its own event loop inside showLoaded, so a 10 ms poll looks for
    // it. The poll stops before any check, so the checks run once even if one of them returns
    // early.
    connect(&poll, &QTimer::timeout, f.window.get(), [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        QCOMPARE(box->windowTitle(), QString("Installation"));
        QVERIFY(box->findChild<HtmlLabel*>("HLSK")->markup().startsWith(
            "XRechnung wird nicht wie erwartet funkionieren!<br>Kalmora ist zu alt"));
        // Waits three fade durations so the screenshot shows the dimming overlay fully faded in.
        QTest::qWait(TDimmedForm::kFadeMilliseconds * 3);
        saveScreenshot(*f.window, "installation-box", box);
        // Clicking FOK closes the box and lets the load finish.
        QTest::mouseClick(box->findChild<QPushButton*>("FOK"), Qt::LeftButton);
        checked = true;
    });
    poll.start();
    // After 10 s, rejects any modal dialog still open, so a failed check inside the poll cannot
    // hang the test.
    QTimer::singleShot(10000, f.window.get(), [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            open->reject();
    });
    QVERIFY(f.showLoaded());
    QVERIFY(checked);
    // The window loaded normally despite the box, and nothing was written.
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    QVERIFY(!std::filesystem::exists(home() / "ShortButtonManager"));
}

QTEST_MAIN(TestButtonRegistration)
#include "tst_button_registration.moc"
