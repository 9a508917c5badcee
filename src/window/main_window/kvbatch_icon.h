#pragma once
// kvbatch's own icon, from the resources linked into kvbatch_core.

#include <QIcon>

QIcon kvbatchIcon();
