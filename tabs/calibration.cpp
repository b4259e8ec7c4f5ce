#include "calibration.h"

Tab6::Tab6(QWidget* parent) : QFrame(parent) {}
