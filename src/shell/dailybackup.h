#pragma once

class QWidget;

namespace kadrix {

// The day's copy of the database, taken at the first sign-in of each day into the backup
// folder of the settings and kept by the rotation of the settings ([backup] daily, weekly,
// monthly: Backup::Rotation). The daily look at the planner's figures comes first
// (Statistics::refresh, on the program's connection). The copy is then taken, checked and
// compressed on a thread of its own beside the work: signing in does not wait for it. When it
// is done the journal records it and the journal's head is appended beside the copies
// (JournalHead::keep), for the check to compare the journal with; a failure, or a disk that fills
// up, is shown once in this run as a warning, never stopping the work, and the next sign-in tries
// again. A server's database is copied by the server's own tool: nothing is done there.
void runDailyBackup(QWidget *parent);

// Waits until a copy running beside the work is done and its outcome is told (the journal's
// row, the warning). The program's end waits so too. Does nothing when none runs.
void waitForDailyBackup();

} // namespace kadrix
