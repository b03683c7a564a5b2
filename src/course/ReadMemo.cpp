/*
 * Looks answers up by the exact address text; a later success replaces the one kept before.
 */
#include "course/ReadMemo.h"

const HttpResult *ReadMemo::find(const QString &url) const
{
    const auto it = answers_.constFind(url);
    return it == answers_.constEnd() ? nullptr : &it.value();
}

void ReadMemo::keep(const QString &url, const HttpResult &answer)
{
    if (answer.ok)
        answers_.insert(url, answer);
}
