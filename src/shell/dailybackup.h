#pragma once

class QWidget;

namespace kadrix {

// The day's copy of the database, taken at the first sign-in of each day into the backup
// folder of the settings (the last 30 daily copies are kept), with the journal's head then
// appended beside them (JournalHead::keep), for the check to compare the journal with. A copy that takes more than a
// moment shows a progress dialog. A failure never stops the work: it is shown once in this
// run as a warning, and the next sign-in tries again.
void runDailyBackup(QWidget *parent);

} // namespace kadrix
