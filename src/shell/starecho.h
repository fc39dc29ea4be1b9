#pragma once

class QLineEdit;

namespace kadrix {

// Makes a line edit a password edit that draws each typed character as "*".
void setStarEcho(QLineEdit *edit);

} // namespace kadrix
