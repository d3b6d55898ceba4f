// Values derived from the workspace, recomputed by whoever shows them.
#pragma once

#include <QString>

namespace kelvora {

class Workspace;

// Whether a numbered stage is complete (its check mark in the rail). "inspection" never is.
bool stageDone(const Workspace& workspace, const QString& viewId);

}  // namespace kelvora
