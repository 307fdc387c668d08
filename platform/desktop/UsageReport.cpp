/*
 * Turns a report into one compact JSON object and appends it to a log, telling both the caller and
 * the delegate whether that worked.
 */
#include "UsageReport.h"

#include "ServiceFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace {

QByteArray reportLine(const QVariantMap& report)
{
    QJsonObject line{
        {QStringLiteral("date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("application"), QCoreApplication::applicationName()},
        {QStringLiteral("version"), serviceApplicationVersion()},
        {QStringLiteral("system"), QSysInfo::prettyProductName()},
    };
    // Nested under its own key, so a caller's "date" or "version" entry cannot replace the
    // standard ones. An empty report leaves the key out.
    if (!report.isEmpty())
        line.insert(QStringLiteral("report"), QJsonObject::fromVariantMap(report));
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

bool appendLine(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // QFile buffers writes, so a full disk may show only at the flush.
    return file.write(line) == line.size() && file.flush();
}

} // namespace

QString UsageReport::reportFilePath()
{
    return serviceFolderPath() + QStringLiteral("/Usage.log");
}

bool UsageReport::sendReport(const QVariantMap& report, UsageReportDelegate* delegate)
{
    const bool written = !serviceSubfolderPath().isEmpty() && appendLine(reportFilePath(), reportLine(report));
    // Called before this function returns, after failures too.
    if (delegate)
        delegate->usageReportDidFinish(written);
    return written;
}
