#pragma once
// The application's resources: the folder share/velmara beside the executable's bin folder, in the
// build tree and the install tree alike.
#include <QString>

class Bundle {
public:
    explicit Bundle(QString resourcePath);

    static Bundle& mainBundle();

    QString resourcePath() const { return resourcePath_; }
    // The full path of "<name>.<type>" (or "<name>" for an empty type) among the resources, file or
    // folder; empty when there is no such resource.
    QString pathForResource(const QString& name, const QString& type) const;

private:
    QString resourcePath_;
};
