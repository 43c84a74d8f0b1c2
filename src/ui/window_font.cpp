#include "ui/window_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QtEndian>

namespace {

constexpr qsizetype kOffsetTableSize = 12;
constexpr qsizetype kTableRecordSize = 16;
// OS/2 table: fsSelection and its bit USE_TYPO_METRICS.
constexpr qsizetype kFsSelectionOffset = 62;
constexpr quint16 kUseTypoMetrics = 0x0080;

bool isTrueType(const QByteArray& file)
{
    if (file.size() < kOffsetTableSize)
        return false;
    const quint32 version = qFromBigEndian<quint32>(file.constData());
    return version == 0x00010000U || version == 0x74727565U; // 1.0 or "true"
}

} // namespace

QByteArray withWindowsLineMetrics(QByteArray fontFile)
{
    if (!isTrueType(fontFile))
        return fontFile;
    const qsizetype tableCount = qFromBigEndian<quint16>(fontFile.constData() + 4);
    if (fontFile.size() < kOffsetTableSize + tableCount * kTableRecordSize)
        return fontFile;
    for (qsizetype i = 0; i < tableCount; ++i) {
        char* record = fontFile.data() + kOffsetTableSize + i * kTableRecordSize;
        const QByteArrayView tag(record, 4);
        if (tag == "EBLC" || tag == "EBDT" || tag == "EBSC") {
            // Renamed, the bitmap strikes are no longer found: sizes and glyphs come from the outlines.
            record[0] = 'x';
        } else if (tag == "OS/2") {
            const qsizetype offset = qFromBigEndian<quint32>(record + 8);
            const qsizetype length = qFromBigEndian<quint32>(record + 12);
            if (length < kFsSelectionOffset + 2 || offset < 0 || offset > fontFile.size() - kFsSelectionOffset - 2)
                continue;
            char* fsSelection = fontFile.data() + offset + kFsSelectionOffset;
            qToBigEndian<quint16>(qFromBigEndian<quint16>(fsSelection) & ~kUseTypoMetrics, fsSelection);
        }
    }
    return fontFile;
}

QFont windowFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void registerWindowFont()
{
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    // Only the regular face: Qt emboldens it for bold text; the bold face of this copy hardly differs from the
    // regular one but in width.
    QFile regular(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    if (regular.open(QIODevice::ReadOnly))
        QFontDatabase::addApplicationFontFromData(withWindowsLineMetrics(regular.readAll()));
}
