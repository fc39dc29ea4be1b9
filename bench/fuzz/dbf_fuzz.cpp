// libFuzzer target for the dBase reader: every input is written to a file, opened, and every
// value of every live row read; setting the language driver is tried on the same file. Errors
// the reader raises are the expected answer to a broken file; anything else (a crash, a
// sanitizer report, a hang) is a fault. Built and run by scripts/fuzz-dbf, not by CI.

#include "core/dbf/dbffile.h"
#include "core/error.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath("fuzz.dbf");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        kadrix::DbfFile file(path);
        for (int r = 0; r < file.rowCount() && r < 10000; ++r)
            for (int c = 0; c < file.fields().size(); ++c) {
                try {
                    file.value(r, c);
                } catch (const kadrix::Error &) {
                }
            }
    } catch (const kadrix::Error &) {
    }
    try {
        kadrix::DbfFile::setLanguageDriver(path, kadrix::DbfAnsiCyrillic);
    } catch (const kadrix::Error &) {
    }
    return 0;
}
