// The evaluation stage's pictures for each task, each after a real training of a guided
// example: a classifier with two inputs (its decision map), a regression, and an autoencoder of
// 8 x 8 digits (its latent space), with the prediction panel open on the first row.
#pragma once

#include <QString>

namespace kelvora {

class App;

// Replaces the workspace's data with each example in turn; returns how many pictures were written.
int writeEvaluationShots(App& root, const QString& out);

}  // namespace kelvora
