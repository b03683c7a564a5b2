/*
 * Keeps preferences in memory and mirrors them to an INI file. Reads and writes go through
 * ensureLoaded() first, so a change is applied on top of what the file held. The typed writers end
 * in writeString(), which marks the store dirty and calls flush(), or leaves that to the end of an
 * open Batch. flush() records the outcome that takeFailureNotice() and Batch::end() report.
 */
#include "settings/PreferenceStore.h"

#include "common/TextRules.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

QString oneLine(QString text)
{
    // The pair goes first, so that a Windows line end gives one space and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

PreferenceStore::PreferenceStore(const QString &fileName) : fileName_(fileName) {}

bool PreferenceStore::fileExists() const
{
    return QFileInfo(fileName_).isFile();
}

void PreferenceStore::ensureLoaded()
{
    if (loaded_)
        return;
    loaded_ = true;
    QFile f(fileName_);
    if (f.open(QIODevice::ReadOnly))
        ini_ = IniFile::fromText(f.readAll());
}

QString PreferenceStore::sectionName(const QString &name)
{
    return oneLine(name);
}

QString PreferenceStore::readString(const QString &section, const QString &key, const QString &defaultValue)
{
    ensureLoaded();
    return ini_.readString(sectionName(section), key, defaultValue);
}

int PreferenceStore::readInteger(const QString &section, const QString &key, int defaultValue)
{
    int value = 0;
    return qm::tryStrToInt(readString(section, key, QString()), value) ? value : defaultValue;
}

double PreferenceStore::readReal(const QString &section, const QString &key, double defaultValue)
{
    QString text = readString(section, key, QString()).trimmed();
    // Files written on a system whose locale uses the decimal comma stay readable.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "112,5" gives 112.5; "1,234.5" becomes "1.234.5", does not parse and gives the default, as
    // do "inf" and "nan".
    return ok && std::isfinite(value) ? value : defaultValue;
}

bool PreferenceStore::writeString(const QString &section, const QString &key, const QString &value)
{
    ensureLoaded();
    ini_.writeString(sectionName(section), key, oneLine(value));
    dirty_ = true;
    // Inside a batch, true only means that the value is held in memory.
    return batchDepth_ > 0 ? true : flush();
}

bool PreferenceStore::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool PreferenceStore::writeReal(const QString &section, const QString &key, double value)
{
    return writeString(section, key, QString::number(value, 'g', 15));
}

bool PreferenceStore::flush()
{
    ensureLoaded();
    QString error;
    if (!qm::writeFileAtomically(fileName_, ini_.toText(), &error, renameStep_)) {
        lastWriteFailed_ = true;
        lastError_ = error;
        return false;
    }
    dirty_ = false;
    lastWriteFailed_ = false;
    lastError_.clear();
    failureTold_ = false;
    return true;
}

bool PreferenceStore::takeFailureNotice()
{
    if (!lastWriteFailed_ || failureTold_)
        return false;
    failureTold_ = true;
    return true;
}

bool PreferenceStore::Batch::end()
{
    if (ended_)
        return !store_.lastWriteFailed_;
    ended_ = true;
    // An inner batch leaves the writing to the outermost one. A failed flush leaves dirty_ set, so
    // a later batch tries again even without new writes.
    if (--store_.batchDepth_ > 0 || !store_.dirty_)
        return !store_.lastWriteFailed_;
    return store_.flush();
}
