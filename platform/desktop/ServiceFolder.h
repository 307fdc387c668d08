#pragma once
// The folder where the update, report and feedback service keeps what it records on this machine:
// <Application Support>/Velmara/Service.
#include <QString>

QString serviceFolderPath();

// The folder (created when missing) at `name` inside the service folder (the service folder itself for
// an empty name); empty when it cannot be created.
QString serviceSubfolderPath(const QString& name = {});

// The running application's version as the service reports it.
QString serviceApplicationVersion();
