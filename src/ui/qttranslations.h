#pragma once

namespace kadrix {

// Qt's own texts (the buttons of message boxes, the print and preview dialogs, the context
// menus of edits) in Russian: Debian's qtbase_ru.qm from Qt's translations folder, installed
// once for the application. Without the file (the package qt6-translations-l10n is missing)
// Qt keeps its English texts; nothing fails. Also makes the locale of the settings Qt's
// default, so Qt's dialogs show dates and numbers as the screens do.
void installQtTranslations();

} // namespace kadrix
