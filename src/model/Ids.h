#pragma once

#include <QtGlobal>

// Ids of elements, content parts and local template sets: creation times in ms, as stored
// files and the service read them, but never two equal in one run. Many are made within one
// millisecond (a pasted group, the pages of an imported column), so an id is the current
// time, or one more than the last id handed out when that is not larger.
namespace Ids {

qint64 next();
// The same, but never before the current time plus ms (a copy's place among those made
// with it).
qint64 nextAhead(qint64 ms);
// count consecutive ids, for things made together; the first is returned.
qint64 take(qint64 count);
// Ids already in use (a set just read): those handed out from now on are larger. Ids past
// the range of dates are no times and are not followed.
void noteUsed(qint64 id);

} // namespace Ids
