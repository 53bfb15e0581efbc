#pragma once
#include <QString>
#include <QStringList>

namespace vt {

// Removes what an interrupted save left beside file: "<file>.XXXXXX", the
// temporary name a save writes under where the file system has no unnamed
// temporary files. A name modified in the last ten minutes is kept, as a
// save of another instance may still be writing it. Returns the names removed.
QStringList RemoveStraySaveFiles(const QString& file);

// Removes the "new-PID-N.part" files an interrupted Outbox write left in
// folder: those whose process has ended or is another program. Returns the
// names removed.
QStringList RemoveStrayPartFiles(const QString& folder);

} // namespace vt
