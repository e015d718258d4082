#include "mainwindow/MainWindowIds.h"
