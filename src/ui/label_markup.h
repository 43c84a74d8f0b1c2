#pragma once

#include <QString>
#include <QStringView>

// The system's label markup as Qt rich text. The markup knows "<b>" and "</b>" (bold on and off: a state,
// not nested elements), "<br>", <FONT color=...> ... </FONT>, <A href=...> ... </A> (tags in any letter
// case) and "&&" for an ampersand; everything else is text. defaultBold is the weight before the first tag
// (message boxes start bold, so their texts may open with "</b>"). Every stretch of text comes out as a span
// with an explicit weight, so the result does not depend on the label's font. Line ends in the text are
// blanks, as in the label.
[[nodiscard]] QString labelMarkupToRichText(QStringView markup, bool defaultBold = false);
// The text of a markup without its tags, as the user reads it.
[[nodiscard]] QString labelMarkupToPlainText(QStringView markup);
