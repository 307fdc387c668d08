#pragma once
// The folder where the update, report and feedback service keeps what it records on this machine:
// <Application Support>/Velmara/Service.
#include <QString>

QString serviceFolderPath();

// The folder (created when missing) at `name` inside the service folder; empty when it cannot be created.
QString serviceSubfolderPath(const QString& name);
