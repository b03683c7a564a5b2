#pragma once
// The words of a page slide as a reader meets them: the text shown, plus the
// alternative text of its pictures; scripts, styles, comments and the head's
// title left out. A small tolerant reader of HTML (and of SVG's text), not a
// browser: no style sheet is applied, so text hidden by CSS still counts.
#include <QByteArray>
#include <QString>

namespace qmcheck {

// The page's bytes in the character set it declares (UTF-8 when it declares
// none, as the viewer reads such pages), whitespace not yet folded.
QString pageText(const QByteArray &html);

} // namespace qmcheck
