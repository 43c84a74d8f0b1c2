/*
 * Registers this program as an additional button of the host program by writing a bitmap and a
 * JSON description into the button folder. When the installation is unusable, the registration
 * only reports its problems. Otherwise it draws the glyph, encodes it as BMP and writes it, then
 * writes the JSON that names the caption, the glyph file and the executable. A failed write raises
 * EKMError, so the JSON is not written if the bitmap could not be.
 */
#include "app/button_registration.h"

#include <QBuffer>
#include <QPainter>
#include <QPolygon>
#include <string>

#include "common/error.h"
#include "common/file_routines.h"
#include "model/json_value.h"
#include "ui/message_boxes.h"
#include "ui/text_codec.h"

namespace {

constexpr int kGlyphSize = 24;

// Turns the boolean failure of saveFileBytes into an EKMError that names the path.
void saveOrRaise(const std::filesystem::path& path, std::string_view bytes)
{
    if (!saveFileBytes(path, bytes))
        throw EKMError("Die Datei " + cp1252FromPath(path) + " kann nicht geschrieben werden.");
}

// Encodes in memory, so the bitmap goes through the same byte writer as the JSON.
std::string bitmapBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding raises instead of letting an empty file be written.
    if (!image.save(&buffer, "BMP"))
        throw EKMError("Das Bild der Schaltfläche kann nicht erzeugt werden.");
    return bytes.toStdString();
}

void showInstallationProblems(const KalmoraInstall& install)
{
    QString text = QString::fromLatin1(kButtonName) + QStringLiteral(" wird nicht wie erwartet funkionieren!");
    // Each problem goes on its own line after the heading, separated by HTML breaks.
    for (const std::string& problem : install.problems)
        text += QStringLiteral("<br>") + qStringFromCp1252(problem);
    ShowHtmlMessage(text, false, QString::fromLatin1(kInstallationCaption));
}

} // namespace

std::filesystem::path buttonFolder(const std::filesystem::path& kalmoraFolder)
{
    return kalmoraFolder / "ShortButtonManager" / "additional";
}

QImage buttonGlyph()
{
    // Drawn without smoothing: a blended edge would leave pink pixels where Kalmora cuts out the fuchsia.
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter painter(&image);
    // A sheet with a folded corner.
    const QPolygon sheet({{4, 1}, {15, 1}, {20, 6}, {20, 22}, {4, 22}});
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(Qt::white);
    painter.drawPolygon(sheet);
    painter.drawPolyline(QPolygon({{15, 1}, {15, 6}, {20, 6}}));
    // A blue band with a white X: the electronic invoice.
    painter.fillRect(QRect(5, 9, 15, 10), QColor(0, 70, 160));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(8, 11, 16, 17);
    painter.drawLine(16, 11, 8, 17);
    return image;
}

void registerKalmoraButton(const KalmoraInstall& install, const std::filesystem::path& executable)
{
    if (!install.usable()) {
        showInstallationProblems(install);
        return;
    }
    const std::filesystem::path folder = buttonFolder(install.folder);
    const std::string glyphName = std::string(kButtonName) + ".bmp";
    // The bitmap is written before the JSON, which refers to it only by file name.
    saveOrRaise(folder / glyphName, bitmapBytes(buttonGlyph()));

    TJSONValue button;
    button["Caption"].setText(kButtonName);
    button["Glyph"].setText(glyphName);
    // The executable's path is stored as CP-1252 text, like the other stored texts.
    button["ExeName"].setText(cp1252FromPath(executable));
    saveOrRaise(folder / (std::string(kButtonName) + ".json"), button.toJSON(false));
}
