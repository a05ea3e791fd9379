#pragma once
// The utility's program picture: the caption of its sheet and the version page
// show it. It is drawn, not read from a file, so that the worker's package needs
// no picture of the game's.
#include <QIcon>

QIcon ZKWorkerConfIcon();
