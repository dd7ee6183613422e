#pragma once

#include <QString>

// The folder the annotated plate pictures go to unless the settings name
// another: the operator's Pictures folder (on Windows the public one).
namespace PictureFolder
{

QString defaultPath();

// Whether folder is the default one (prepare creates it when missing).
bool isDefault(const QString &folder);

// Creates the folder when it is the default one and missing, as on a fresh
// account. Any other folder is left as it is, so that a configured folder
// that is missing is reported by the save. Raises rtl::Error naming the
// folder and the reason when it cannot be created.
void prepare(const QString &folder);

} // namespace PictureFolder
