#pragma once
#include <QString>

class QPrinter;
class QWidget;

namespace vt {

// Prints an image of window on printer, as large as the page allows with its
// proportions kept. False with error set when the printer cannot print.
bool PrintWindowImage(QWidget* window, QPrinter& printer, QString* error = nullptr);

} // namespace vt
