#include "main_params.h"

Tab2::Tab2(QWidget* parent) : QFrame(parent) {}
