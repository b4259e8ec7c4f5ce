#include "add_params.h"

Tab3::Tab3(QWidget* parent) : QFrame(parent) {}
