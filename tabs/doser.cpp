#include "doser.h"

Tab5::Tab5(QWidget* parent) : QFrame(parent) {}
