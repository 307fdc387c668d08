#pragma once
// The usage report, kept on this machine: each report is one line of JSON appended to Usage.log in the
// service folder. Nothing is sent anywhere.
#include <QString>
#include <QVariantMap>

class UsageReportDelegate {
public:
    virtual ~UsageReportDelegate() = default;
    virtual void usageReportDidFinish(bool written) = 0;
};

class UsageReport {
public:
    // Appends one report line: the time, the application, its version and the operating system, plus the
    // entries of `report`. The delegate, when given, hears whether the line was written.
    static bool sendReport(const QVariantMap& report = {}, UsageReportDelegate* delegate = nullptr);

    static QString reportFilePath();
};
