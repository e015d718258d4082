#include "mainwindow/frame/MainWindowIds.h"
