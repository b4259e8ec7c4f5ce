#include "measure.h"

Tab1::Tab1(QWidget* parent) : QFrame(parent) {}
