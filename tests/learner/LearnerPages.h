#pragma once
// Pages a learner fills in: the exam page of a fixture course with a text
// field, a drop-down list and a button that opens a pop-up with a field, and a
// journal of whatever put text in a field or took some out (window.textJournal);
// its resources page with links to documents to download.
#include <QFile>
#include <QString>

namespace learner {

inline bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Replaces folder/examen.html and adds folder/popup.html.
inline bool addExamPages(const QString &folder)
{
    return writeText(folder + QStringLiteral("/examen.html"),
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Examen</title></head>\n"
                     "<body style=\"font-size:20px\">\n"
                     "<p><span id=\"word\">Question</span> 1 : votre r\xc3\xa9ponse</p>\n"
                     "<p><input id=\"field\" value=\"\" style=\"width:320px;font-size:20px\"></p>\n"
                     "<p><select id=\"choice\" style=\"width:240px;font-size:20px\">"
                     "<option>Un</option><option>Deux</option><option>Trois</option><option>Quatre</option>"
                     "</select></p>\n"
                     "<p><button id=\"open\" style=\"font-size:20px\" "
                     "onclick=\"window.open('popup.html','detail','width=480,height=320')\">D\xc3\xa9tail</button></p>\n"
                     "<script>window.textJournal = '';\n"
                     "['beforeinput', 'input', 'textInput', 'compositionstart', 'compositionupdate', 'drop', 'paste']"
                     ".forEach(function (t) { addEventListener(t, function (e) {\n"
                     "  if (e.target.id === 'field') textJournal += t + '(' + (e.data || '') + '),'; }, true); });\n"
                     "</script>\n"
                     "</body></html>\n")
           && writeText(folder + QStringLiteral("/popup.html"),
                        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>D\xc3\xa9tail</title></head>\n"
                        "<body style=\"margin:8px\"><input id=\"field\" value=\"\" "
                        "style=\"width:300px;height:24px\"></body></html>\n");
}

// Replaces folder/ressources.html with two links to documents the server offers as attachments.
inline bool addResourcesPage(const QString &folder)
{
    return writeText(folder + QStringLiteral("/ressources.html"),
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ressources</title></head>\n"
                     "<body style=\"font-size:24px\">\n"
                     "<p><a id=\"rapide\" href=\"Guide.pdf\">Guide (20 Ko)</a></p>\n"
                     "<p><a id=\"lent\" href=\"Fiche.pdf\">Fiche (servie lentement)</a></p>\n"
                     "</body></html>\n");
}

} // namespace learner
