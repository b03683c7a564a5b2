/*
 * Maps a course's progress record and place to keys of the preference store. Both saves go through
 * writeRecord inside a Batch, whose end() gives the result, and read() takes back the same three
 * record keys.
 */
#include "viewer/ProgressPrefs.h"

#include "common/PreferenceKeys.h"

progress::Record ProgressPrefs::read(const QString &course)
{
    progress::Record record;
    // Reading must not make a missing file look like an empty one to the
    // preferences' own load.
    if (!store_.isLoaded() && !store_.fileExists())
        return record;
    record.seen = SeenSlides::fromText(store_.readString(course, prefkeys::Vues, QString()));
    record.total = std::max(0, store_.readInteger(course, prefkeys::VuesTotal, 0));
    // An absent or empty value gives an invalid date, which writeRecord turns back into an empty
    // string.
    record.lastChange =
        QDateTime::fromString(store_.readString(course, prefkeys::VuesMaj, QString()), Qt::ISODate);
    return record;
}

void ProgressPrefs::writeRecord(const QString &course, const progress::Record &record)
{
    store_.writeString(course, prefkeys::Vues, record.seen.toText());
    store_.writeInteger(course, prefkeys::VuesTotal, record.total);
    // Stored in UTC, so the text names the same instant if the machine's time zone changes.
    store_.writeString(course, prefkeys::VuesMaj,
                       record.lastChange.isValid() ? record.lastChange.toUTC().toString(Qt::ISODate) : QString());
}

bool ProgressPrefs::save(const Place &place, const progress::Record &record)
{
    PreferenceStore::Batch batch(store_);
    store_.writeString(prefkeys::General, prefkeys::ActiveCours, place.course);
    store_.writeString(prefkeys::General, prefkeys::RelPath, place.relPath);
    store_.writeInteger(place.course, prefkeys::NumRendu, place.slide);
    store_.writeReal(place.course, prefkeys::ZoomPct, place.zoomPct);
    writeRecord(place.course, record);
    return batch.end();
}

bool ProgressPrefs::saveRecord(const QString &course, const progress::Record &record)
{
    // ActiveCours, RelPath and the place keys are left as they are.
    PreferenceStore::Batch batch(store_);
    writeRecord(course, record);
    return batch.end();
}
