#include "ini.h"

Tab7::Tab7(QWidget* parent) : QFrame(parent) {}
