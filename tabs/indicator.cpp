#include "indicator.h"

Tab4::Tab4(QWidget* parent) : QFrame(parent) {}
