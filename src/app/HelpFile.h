#pragma once

#include <QString>

// Where the help lives: installed beside the program (<prefix>/share/sonaro/help/sonaro.html), or in the
// build tree it was built in. Answers the installed place when neither exists, so an error can name it.
QString helpFilePath();
