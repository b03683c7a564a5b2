#pragma once
// The slide list, summary and links files: slide addresses, tree titles, and
// the lookups the chapter tree makes. Addresses are server paths (or complete
// addresses); the browser address is MakeServerUrl of them.
#include "course/CourseState.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace linefiles {

// Slide n's file by the fixed rule: diapName + n (plain decimal) + "." + diapExt.
QString slideFileName(const QString &diapName, qint32 n, const QString &diapExt);
// Slide n's address by the fixed rule: CoursBase + "/" + slideFileName.
QString fixedSlideAddress(const CourseState &state, qint32 n);

// The address a slide-list entry (the target of line n) stands for: an entry
// beginning with "#" is an anchor in slide n's own file (DiapName + n + "." + DiapExt
// + entry); then, unless the entry holds "HTTP" (capitals, anywhere), CoursBase + "/"
// is put in front. An empty entry is a plain relative one and gives CoursBase + "/".
QString entryAddress(const QString &entry, const CourseState &state, qint32 n);
// The address a links entry stands for: "#" first gives the fixed-rule address of the
// slide shown (state.NumDiapo) + entry; otherwise an entry holding "HTTP" is used as it
// is; anything else (the empty entry included) is CoursBase + "/" + entry.
QString linkEntryAddress(const QString &entry, const CourseState &state);

// GetURLListeSlides: the address of slide n from the slide list lines (the target of
// the value of line n). n outside the list raises EListError "List index (n) out of bounds".
QString slideListAddress(const QStringList &slideList, const CourseState &state, qint32 n);
// Same, from state.ListeSlides; an absent list reads as an empty one.
QString slideListAddress(const CourseState &state, qint32 n);

// Tree node texts of a summary: the title of every line but the last, empty ones kept.
QStringList summaryTitles(const QStringList &lines);
// Tree node texts of a links file: the title of every line but the last, empty ones skipped.
QStringList linksTitles(const QStringList &lines);

// Summary mode: the slide a node's text leads to. The first line whose value holds
// the text; from the value, the first occurrence of the text and then every ";" are
// removed and the rest read as an integer (EConvertError when it is not one).
// Empty when no line matches (an empty text matches nothing).
std::optional<qint32> summarySlideForNode(const QStringList &lines, const QString &nodeText);

// updateTreeView: the index of the first line whose value holds ";" + slide with that
// marker's first occurrence ending the value; empty when no line does.
std::optional<int> summaryLineForSlide(const QStringList &lines, qint32 slide);

// Links mode: the address of every line whose value holds the node's text, in file
// order (an empty text matches nothing). "#" entries are anchors in the page of the
// slide shown (state.NumDiapo), by the fixed rule.
QStringList linkAddressesForNode(const QStringList &lines, const QString &nodeText, const CourseState &state);

// Links mode holds when the extension of urlSommaire, dot included, is exactly ".liens".
bool isLinksFile(const QString &urlSommaire);

} // namespace linefiles
