#include "settings.h"

#include "core/money.h"
#include "core/store/serveraddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <memory>

namespace kadrix {

namespace {

struct State
{
    QString file;
    QHash<QString, QVariant> overrides;
};

State &state()
{
    static State s;
    return s;
}

std::unique_ptr<QSettings> openSettings()
{
    if (!state().file.isEmpty())
        return std::make_unique<QSettings>(state().file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Kadrix",
                                       "kadrix");
}

QVariant read(const QString &key, const QVariant &fallback = {})
{
    auto it = state().overrides.constFind(key);
    if (it != state().overrides.constEnd())
        return *it;
    return openSettings()->value(key, fallback);
}

void write(const QString &key, const QVariant &value, bool persist)
{
    if (persist) {
        auto s = openSettings();
        s->setValue(key, value);
        s->sync();
        state().overrides.remove(key);
    } else {
        state().overrides.insert(key, value);
    }
}

} // namespace

namespace {

// A sign-in name as one level of a settings key (a "/" would start another).
QString layoutKey(const QString &user, const QString &key)
{
    QString who = user.isEmpty() ? QStringLiteral("-") : user;
    who.replace('/', '_');
    return QStringLiteral("layout/") + who + '/' + key;
}

} // namespace

QVariant Settings::layoutValue(const QString &user, const QString &key)
{
    return openSettings()->value(layoutKey(user, key));
}

void Settings::setLayoutValue(const QString &user, const QString &key, const QVariant &value)
{
    auto s = openSettings();
    s->setValue(layoutKey(user, key), value);
    s->sync();
}

void Settings::useFile(const QString &path)
{
    state().file = path;
}

QString Settings::file()
{
    return openSettings()->fileName();
}

QString Settings::databasePath()
{
    // A store given for this run (--database) in either form comes first, then a server.
    if (!state().overrides.contains("database/path")) {
        const QString url = read("database/url").toString().trimmed();
        if (!url.isEmpty())
            return url;
    }
    QString path = read("database/path").toString();
    if (path.isEmpty()) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (dir.isEmpty())
            dir = QDir::homePath() + "/.local/share/kadrix";
        path = dir + "/foto.sqlite";
    }
    return path;
}

void Settings::setDatabasePath(const QString &path, bool persist)
{
    if (persist) {
        // The one written is the one used: a file and a server are not both configured.
        const bool server = ServerAddress::isUrl(path);
        write(server ? "database/url" : "database/path", path, true);
        auto s = openSettings();
        s->remove(server ? "database/path" : "database/url");
        s->sync();
    }
    write("database/path", path, false);
}

QString Settings::fotodbase()
{
    return read("exchange/fotodbase").toString();
}

QString Settings::zefodbase()
{
    QString z = read("exchange/zefodbase").toString();
    return z.isEmpty() ? fotodbase() : z;
}

void Settings::setExchangeFolders(const QString &foto, const QString &zefo, bool persist)
{
    write("exchange/fotodbase", foto, persist);
    write("exchange/zefodbase", zefo, persist);
}

QString Settings::backupFolder()
{
    return backupFolder(databasePath());
}

QString Settings::backupFolder(const QString &database)
{
    const QString folder = read("backup/folder").toString();
    if (!folder.isEmpty())
        return folder;
    if (ServerAddress::isUrl(database)) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return QDir(dir.isEmpty() ? QDir::homePath() + "/.local/share/kadrix" : dir)
            .filePath("backups");
    }
    return QFileInfo(database).absoluteDir().filePath("backups");
}

void Settings::setBackupFolder(const QString &folder, bool persist)
{
    write("backup/folder", folder, persist);
}

int Settings::backupKeep(const QString &period)
{
    const int fallback = period == "daily" ? 7 : period == "weekly" ? 4 : 12;
    bool ok = false;
    const int n = read("backup/" + period).toString().trimmed().toInt(&ok);
    return ok && n >= 0 ? n : fallback;
}

void Settings::setBackupKeep(const QString &period, int count, bool persist)
{
    write("backup/" + period, count, persist);
}

QString Settings::tablePassword()
{
    return read("database/tablePassword").toString();
}

QChar Settings::csvSeparator()
{
    QString text;
    auto it = state().overrides.constFind("export/csvSeparator");
    if (it != state().overrides.constEnd()) {
        text = it->toString();
    } else {
        // Read from the file's own line: the INI reader takes an unquoted ";" for the start of
        // a comment and "," for a list, and those are the separators people write.
        QFile file(openSettings()->fileName());
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            bool inExport = false;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.startsWith('['))
                    inExport = line.compare("[export]", Qt::CaseInsensitive) == 0;
                else if (inExport && line.startsWith("csvSeparator", Qt::CaseInsensitive) &&
                         line.mid(12).trimmed().startsWith('='))
                    text = line.mid(line.indexOf('=') + 1).trimmed();
            }
        }
        if (text.size() == 3 && text.startsWith('"') && text.endsWith('"'))
            text = text.mid(1, 1);
        else if (text.size() == 4 && text.startsWith('"') && text.endsWith('"'))
            text = text.mid(1, 2);
    }
    if (text == "\\t" || text == "\t")
        return '\t';
    return text.size() == 1 ? text[0] : QChar(',');
}

void Settings::setCsvSeparator(QChar separator, bool persist)
{
    write("export/csvSeparator", QString(separator), persist);
}

Settings::ReceiptPaper Settings::receiptPaper()
{
    const QString paper = read("print/receipt").toString().trimmed();
    return paper.compare("A5", Qt::CaseInsensitive) == 0 ? ReceiptPaper::A5 : ReceiptPaper::Roll80;
}

void Settings::setReceiptPaper(ReceiptPaper paper, bool persist)
{
    write("print/receipt", paper == ReceiptPaper::A5 ? "A5" : "80mm", persist);
}

bool Settings::offerPrinting()
{
    const QString offer = read("print/offer").toString().trimmed().toLower();
    return !(offer == "false" || offer == "0" || offer == "no");
}

void Settings::setOfferPrinting(bool offer, bool persist)
{
    write("print/offer", offer ? "true" : "false", persist);
}

QLocale Settings::locale()
{
    QString name = read("locale/name").toString();
    if (!name.isEmpty())
        return QLocale(name);
    // A workstation without regional settings (the C or POSIX locale) gets the shop's own.
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Russian, QLocale::Russia);
    return system;
}

void Settings::setLocale(const QLocale &locale, bool persist)
{
    write("locale/name", locale.name(), persist);
}

void Settings::resetOverrides()
{
    state().overrides.clear();
}

QString shortDateText(const QDate &date)
{
    if (!date.isValid())
        return {};
    return Settings::locale().toString(date, QLocale::ShortFormat);
}

QString generalNumberText(double value)
{
    QLocale l = Settings::locale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(value, 'g', 15);
}

QString moneyText(double value)
{
    QLocale l = Settings::locale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(RoundMoney(value), 'f', 2);
}

QString moneyDisplayText(double value)
{
    return MoneyDisplayText(value, Settings::locale());
}

} // namespace kadrix
