/*
 * Converts between Windows-1252 strings and QString through UTF-16, using the code page functions
 * of common/encoding, and lists the characters a text would lose in that code page.
 */
#include "ui/text_codec.h"

#include <QList>

#include "common/encoding.h"

QString qStringFromCp1252(std::string_view cp1252)
{
    const std::u16string utf16 = toUtf16FromCp1252(cp1252);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string cp1252FromQString(const QString& text)
{
    return toCp1252FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString charactersOutsideCp1252(const QString& text)
{
    QString outside;
    // Code points, not UTF-16 units: an emoji is one character, and an unpaired surrogate counts as outside.
    for (const uint codePoint : text.toUcs4()) {
        // A negative result marks a code point that has no Windows-1252 byte; for example, "aΩbΩ"
        // gives "Ω".
        if (codePointToCp1252(codePoint) >= 0)
            continue;
        const char32_t single = codePoint;
        const QString character = QString::fromUcs4(&single, 1);
        if (!outside.contains(character))
            outside += character;
    }
    return outside;
}
