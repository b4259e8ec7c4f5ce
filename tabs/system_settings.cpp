#include "system_settings.h"

Tab9::Tab9(QWidget* parent) : QFrame(parent) {}
