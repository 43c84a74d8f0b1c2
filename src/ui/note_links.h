#pragma once

#include <QUrl>

class QPlainTextEdit;
class QPoint;
class QString;

// Makes the web and file links in a plain text field visible and usable: they are underlined (their text stays
// plain text) and a click on one opens it with the desktop's default handler, through the shell seam.
void installNoteLinks(QPlainTextEdit* edit);

// What a link text opens: a file link (resolved through the file roots) as a local file, "www." as an http
// address, any other web or mail link as it is; an empty URL for a file link that names no existing file.
[[nodiscard]] QUrl noteLinkUrl(const QString& linkText);
// The link text at a point of the field's viewport; empty when there is none.
[[nodiscard]] QString noteLinkAt(const QPlainTextEdit* edit, const QPoint& viewportPoint);
