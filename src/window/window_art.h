#ifndef DOVAR7_WINDOW_WINDOW_ART_H_
#define DOVAR7_WINDOW_WINDOW_ART_H_

#include <QIcon>
#include <QPixmap>

namespace dovar7 {

// The title picture of the window (Image1): 150 x 35 pixels, the program's
// name on a red band with a falling price line. Painted at start, so the
// program carries no image files. REQUIRES: a QGuiApplication exists.
QPixmap PaintTitlePicture();

// The window icon: a falling price line on a rose square, at 16, 32 and 48 pixels.
QIcon PaintWindowIcon();

}  // namespace dovar7

#endif  // DOVAR7_WINDOW_WINDOW_ART_H_
